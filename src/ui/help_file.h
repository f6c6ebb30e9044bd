// The help file "KQV3to4.hlp": UTF-8 text made of topics, each keyed by a context number.
// A topic starts at a line "@topic <context> <title>" and runs, in Markdown, up to the
// next such line or the end of the file. Lines before the first topic are remarks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kqv::ui {

struct HelpTopic {
    std::uintptr_t context = 0;
    std::string title;
    std::string body;  // Markdown, with the file's line ends made "\n"
};

// The first topic of `help_text` with the context number `context`, if there is one.
std::optional<HelpTopic> find_help_topic(std::string_view help_text, std::uintptr_t context);

// The help's contents: its first topic, if it has one.
std::optional<HelpTopic> first_help_topic(std::string_view help_text);

}  // namespace kqv::ui
