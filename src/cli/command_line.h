// The batch tool's command line, read against one table of its options (command_line.cpp):
//   [--whole-cards] SOURCE TARGET
//   --each [--replace] [--whole-cards] SOURCE...
//   --check [--whole-cards] SOURCE
//   --dump FILE [--format jsonl|csv]        (also --format=csv)
//   --help | -h | --version                 (alone)
// Options may stand anywhere among the paths; "--" ends them, for a path that starts
// with '-'.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "failures/usage_failure.h"
#include "inspection/dump.h"

namespace kqv::cli {

// What the command line asks for.
enum class Form { convert, each, check, dump, help, version };

struct Command {
    Form form = Form::convert;
    // As given: SOURCE and TARGET; the SOURCEs; the SOURCE; the FILE; none.
    std::vector<std::string> paths{};
    bool replace = false;
    bool whole_cards = false;
    DumpFormat format = DumpFormat::jsonl;

    bool operator==(const Command&) const = default;
};

// The command, or the first thing wrong with the command line: an unknown or repeated
// option or a missing or unknown value first, then options that do not go together,
// then the number of paths.
std::variant<Command, UsageFailure> read_command_line(const std::vector<std::string>& arguments);

}  // namespace kqv::cli
