/*
 * Reads a dump command line in a single left-to-right pass that throws UsageError at the first
 * argument it cannot accept. Paths are only collected on the way and counted afterwards, so a bad
 * option is reported before a missing or second FILE.
 */
#include "cli/dump_arguments.h"

#include <algorithm>
#include <string_view>

namespace kqv {
namespace {

constexpr std::string_view dump_option = "--dump";
constexpr std::string_view format_option = "--format";

DumpFormat format_named(std::string_view name) {
    if (name == "jsonl")
        return DumpFormat::jsonl;
    if (name == "csv")
        return DumpFormat::csv;
    throw UsageError("unknown dump format '" + std::string(name) + "' (jsonl or csv)");
}

}  // namespace

bool asks_for_dump(const std::vector<std::string>& arguments) {
    // Without a "--" this is end(), and the search below covers every argument.
    const auto options_end = std::find(arguments.begin(), arguments.end(), "--");
    return std::find(arguments.begin(), options_end, dump_option) != options_end;
}

DumpRequest dump_request(const std::vector<std::string>& arguments) {
    DumpRequest request;
    std::vector<std::string> paths;
    bool has_dump = false;
    bool has_format = false;
    bool options_ended = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument or a lone "-" counts as a path, as does everything after the first
        // "--", even another "--".
        if (options_ended || argument.size() < 2 || argument[0] != '-') {
            paths.push_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == dump_option) {
            if (has_dump)
                throw UsageError("--dump is given twice");
            has_dump = true;
        } else if (argument == format_option || argument.starts_with("--format=")) {
            if (has_format)
                throw UsageError("--format is given twice");
            has_format = true;
            if (argument == format_option) {
                if (i + 1 == arguments.size())
                    throw UsageError("--format needs a format (jsonl or csv)");
                // Stepping i here keeps the value from being read again as a path; "--format
                // --dump" therefore fails as an unknown format.
                request.format = format_named(arguments[++i]);
            } else {
                // The 1 skips the "=": "--format=csv" cut at 8 + 1 leaves "csv", and "--format="
                // leaves an empty name, which format_named refuses.
                request.format =
                    format_named(std::string_view(argument).substr(format_option.size() + 1));
            }
        } else {
            throw UsageError("option '" + argument + "' does not go with --dump");
        }
    }
    if (paths.size() != 1) {
        throw UsageError(paths.empty() ? "--dump needs a FILE" : "--dump takes exactly one FILE");
    }
    request.path = paths.front();
    return request;
}

}  // namespace kqv
