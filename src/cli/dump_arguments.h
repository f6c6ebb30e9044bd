// The batch tool's --dump on its command line: "--dump FILE [--format jsonl|csv]".
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "inspection/dump.h"

namespace kqv {

struct DumpRequest {
    std::string path;
    DumpFormat format = DumpFormat::jsonl;
};

// A command line that asks for a dump but is not a valid one; the message says why.
class UsageError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// True when "--dump" stands among the options (the arguments before a "--").
bool asks_for_dump(const std::vector<std::string>& arguments);

// Reads "--dump FILE [--format jsonl|csv]" (options in any order, "--format=csv" too,
// "--" before a FILE that starts with '-'). Throws UsageError for any other option, a
// missing or second FILE, or a format other than jsonl and csv.
DumpRequest dump_request(const std::vector<std::string>& arguments);

}  // namespace kqv
