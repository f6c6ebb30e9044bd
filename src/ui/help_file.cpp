// Reading topics out of the help file's text.
#include "help_file.h"

#include <charconv>

namespace kqv::ui {

namespace {

constexpr std::string_view topic_marker = "@topic ";

struct TopicHeading {
    std::uintptr_t context = 0;
    // Points into the help text itself, so a heading is only good while that text lives;
    // `find_topic` copies it.
    std::string_view title;
};

// "@topic 12  Fonts" gives 12 and "Fonts". A line that fails here counts as ordinary text, so it
// joins the body of the topic being read.
std::optional<TopicHeading> parse_heading(std::string_view line) {
    if (!line.starts_with(topic_marker)) {
        return std::nullopt;
    }
    line.remove_prefix(topic_marker.size());
    TopicHeading heading;
    const auto [end, error] =
        std::from_chars(line.data(), line.data() + line.size(), heading.context);
    // A number too large for the context fails here, as does a second space or a sign before the
    // digits.
    if (error != std::errc{} || end == line.data()) {
        return std::nullopt;
    }
    heading.title = line.substr(static_cast<std::size_t>(end - line.data()));
    while (heading.title.starts_with(' ')) {
        heading.title.remove_prefix(1);
    }
    return heading;
}

// The first topic whose context `wanted` accepts.
template <typename Wanted>
std::optional<HelpTopic> find_topic(std::string_view help_text, const Wanted& wanted) {
    std::optional<HelpTopic> found;
    while (!help_text.empty()) {
        const std::size_t line_end = help_text.find('\n');
        std::string_view line = help_text.substr(0, line_end);
        // The last line may lack a line end: npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        help_text.remove_prefix(line_end == std::string_view::npos ? help_text.size()
                                                                   : line_end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (const auto heading = parse_heading(line)) {
            // Tested before `wanted`, so the next heading ends the topic even when it repeats the
            // same context.
            if (found) {
                return found;
            }
            if (wanted(heading->context)) {
                found = HelpTopic{heading->context, std::string(heading->title), {}};
            }
        } else if (found) {
            found->body.append(line);
            found->body += '\n';
        }
    }
    return found;
}

}  // namespace

std::optional<HelpTopic> find_help_topic(std::string_view help_text, std::uintptr_t context) {
    return find_topic(help_text, [context](std::uintptr_t each) { return each == context; });
}

std::optional<HelpTopic> first_help_topic(std::string_view help_text) {
    return find_topic(help_text, [](std::uintptr_t) { return true; });
}

}  // namespace kqv::ui
