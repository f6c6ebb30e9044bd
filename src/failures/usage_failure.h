// A command line that the batch tool cannot take, as data: what is wrong with it and the
// facts that name it, as the user gave them. Only the message catalogue (messages.h)
// turns it into words, in the user's language.
#pragma once

#include <string>
#include <vector>

namespace kqv {

enum class UsageSlip {
    unknown_option,        // `option`
    value_not_taken,       // `option` takes no value, yet one was joined to it with '='
    value_missing,         // `option` ends the command line without its value, one of `choices`
    value_unknown,         // `value` given to `option` is none of its `choices`
    given_twice,           // `option`, as given the second time
    goes_alone,            // `option` (--help, --version) came with other arguments
    goes_with,             // `option` belongs only to what `other_option` asks for
    not_together,          // `option` does not go with `other_option`, given before it
    no_source_and_target,  // fewer paths than a SOURCE and a TARGET
    several_sources,       // more paths than a SOURCE and a TARGET, without --each
    each_without_source,
    check_sources,  // --check with other than one SOURCE
    dump_without_file,
    dump_files,  // --dump with more than one FILE
};

struct UsageFailure {
    UsageSlip slip = UsageSlip::unknown_option;
    std::string option{};
    std::string other_option{};
    std::string value{};
    std::vector<std::string> choices{};

    bool operator==(const UsageFailure&) const = default;
};

}  // namespace kqv
