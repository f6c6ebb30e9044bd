/*
 * Turns the argument list into either a complete command or one usage failure that names what is
 * wrong. Two constant tables drive it: one says which forms an option belongs to, what values it
 * takes and how it changes the command, the other how many paths a form takes. Arguments are first
 * split into paths and recognised options, then the options are checked against each other, which
 * settles the form, and then the paths are counted. Options act on the command only after every
 * check has passed, so their handlers can rely on a valid value. The order of the checks decides
 * which failure is reported when several apply.
 */
#include "cli/command_line.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

namespace kqv::cli {
namespace {

// A set of forms, one bit each.
using Forms = unsigned;

constexpr Forms forms_of(std::initializer_list<Form> forms) {
    Forms set = 0;
    // The enumerator's value is the bit position, so it must stay below the bit width of unsigned.
    for (const Form form : forms)
        set |= 1U << static_cast<unsigned>(form);
    return set;
}

constexpr bool holds(Forms set, Form form) {
    return (set & forms_of({form})) != 0;
}

// only_form searches this list, so a form left out of it could not be asked for by an option.
constexpr std::array every_form{Form::convert, Form::each, Form::check,
                                Form::dump,    Form::help, Form::version};

// apply_format turns every name but "csv" into jsonl, so a name added here needs its own case
// there.
constexpr std::array<std::string_view, 2> dump_format_names{"jsonl", "csv"};

struct Option {
    std::string_view name;
    std::string_view short_name;  // empty: none
    Forms forms;                  // the forms it may be part of
    // Such an option must belong to exactly one form, because form_asked_by dereferences the
    // result of only_form without testing it.
    bool asks_for_form;           // it makes its one form the command's
    // The values it takes, given after it or joined with '='; none: it takes no value.
    std::span<const std::string_view> values;
    void (*apply)(Command& command, std::string_view value);
};

// For options whose whole effect is the choice of form, which read_command_line stores itself. It
// lets the apply pointer be called without a null test.
void nothing_to_apply(Command&, std::string_view) {}
void apply_whole_cards(Command& command, std::string_view) {
    command.whole_cards = true;
}
void apply_replace(Command& command, std::string_view) {
    command.replace = true;
}
void apply_format(Command& command, std::string_view value) {
    // Relies on unknown_value having refused anything outside dump_format_names before this runs.
    command.format = value == "csv" ? DumpFormat::csv : DumpFormat::jsonl;
}

// The forms that convert cards, into a file or in memory.
constexpr Forms converting = forms_of({Form::convert, Form::each, Form::check});

constexpr std::array options{
    Option{"--whole-cards", "", converting, false, {}, apply_whole_cards},
    Option{"--each", "", forms_of({Form::each}), true, {}, nothing_to_apply},
    Option{"--replace", "", forms_of({Form::each}), false, {}, apply_replace},
    Option{"--check", "", forms_of({Form::check}), true, {}, nothing_to_apply},
    Option{"--dump", "", forms_of({Form::dump}), true, {}, nothing_to_apply},
    Option{"--format", "", forms_of({Form::dump}), false, dump_format_names, apply_format},
    Option{"--help", "-h", forms_of({Form::help}), true, {}, nothing_to_apply},
    Option{"--version", "", forms_of({Form::version}), true, {}, nothing_to_apply},
};

// No path count is greater than this, so the too_many slip of a form with this limit is not
// reached.
constexpr std::size_t any_number = std::numeric_limits<std::size_t>::max();

// How many paths a form takes, and what is wrong with fewer or more.
struct FormRule {
    Form form;
    bool alone;  // nothing may come with the option that asks for it
    std::size_t fewest_paths;
    std::size_t most_paths;
    UsageSlip too_few;
    UsageSlip too_many;
};

constexpr std::array form_rules{
    FormRule{Form::convert, false, 2, 2, UsageSlip::no_source_and_target,
             UsageSlip::several_sources},
    FormRule{Form::each, false, 1, any_number, UsageSlip::each_without_source,
             UsageSlip::each_without_source},
    FormRule{Form::check, false, 1, 1, UsageSlip::check_sources, UsageSlip::check_sources},
    FormRule{Form::dump, false, 1, 1, UsageSlip::dump_without_file, UsageSlip::dump_files},
    FormRule{Form::help, true, 0, 0, UsageSlip::goes_alone, UsageSlip::goes_alone},
    FormRule{Form::version, true, 0, 0, UsageSlip::goes_alone, UsageSlip::goes_alone},
};

const FormRule& rule_of(Form form) {
    for (const FormRule& rule : form_rules) {
        if (rule.form == form)
            return rule;
    }
    // Every form listed in every_form has a rule above, so this only gives the function a result
    // on all paths.
    return form_rules.front();
}

const Option* option_named(std::string_view name) {
    for (const Option& option : options) {
        if (option.name == name || (!option.short_name.empty() && option.short_name == name))
            return &option;
    }
    return nullptr;
}

// The option that asks for `form`; none for a conversion, which is what no option asks.
const Option* asker_of(Form form) {
    for (const Option& option : options) {
        if (option.asks_for_form && holds(option.forms, form))
            return &option;
    }
    // A conversion ends here: "--whole-cards" includes that form but does not ask for it.
    return nullptr;
}

// The form of an option that belongs to one form only.
std::optional<Form> only_form(Forms forms) {
    for (const Form form : every_form) {
        // Compares the whole set, not one bit, so a set of several forms such as `converting`
        // matches none and gives nullopt.
        if (forms == forms_of({form}))
            return form;
    }
    return std::nullopt;
}

// `option` points into the constant table, so two spellings of one option share the same pointer.
struct Given {
    const Option* option;
    std::string name;  // as given: its long or its short name
    std::string value;
};

bool is_option(std::string_view argument) {
    // A lone "-" and an empty argument count as paths.
    return argument.size() > 1 && argument[0] == '-';
}

// The option at `at` with its value, which may be the next argument; `at` is left at
// the last argument it used.
std::variant<Given, UsageFailure> read_option(const std::vector<std::string>& arguments,
                                              std::size_t& at, const std::vector<Given>& given) {
    const std::string& argument = arguments[at];
    // Only long options are split at '=': "--format=csv" gives the name "--format" and the value
    // "csv", while "-h=x" is looked up whole and is unknown. With no '=', npos makes the substr
    // below take the whole argument.
    const std::size_t equals = argument.starts_with("--") ? argument.find('=') : std::string::npos;
    const std::string name = argument.substr(0, equals);
    const Option* option = option_named(name);
    if (option == nullptr)
        return UsageFailure{.slip = UsageSlip::unknown_option, .option = name};
    // Compares table entries, not spellings, so "-h" after "--help" is also a repeat.
    for (const Given& earlier : given) {
        if (earlier.option == option)
            return UsageFailure{.slip = UsageSlip::given_twice, .option = name};
    }
    Given read{.option = option, .name = name, .value = {}};
    if (equals != std::string::npos) {
        if (option->values.empty())
            return UsageFailure{.slip = UsageSlip::value_not_taken, .option = name};
        read.value = argument.substr(equals + 1);
    } else if (!option->values.empty()) {
        if (at + 1 == arguments.size()) {
            return UsageFailure{.slip = UsageSlip::value_missing,
                                .option = name,
                                .choices = {option->values.begin(), option->values.end()}};
        }
        // Takes the next argument whatever it looks like, even one starting with '-'. Moving the
        // caller's index keeps its loop from reading the value again as a path.
        read.value = arguments[++at];
    }
    return read;
}

Form form_asked_by(const Given* asking) {
    return asking == nullptr ? Form::convert : *only_form(asking->option->forms);
}

// --help or --version with any other argument.
std::optional<UsageFailure> not_alone(const std::vector<Given>& given, std::size_t paths) {
    for (const Given& option : given) {
        // `given` includes the option itself, hence more than one. This check runs before
        // asking_option, so "--help --check" is reported as goes_alone, not as not_together.
        if (option.option->asks_for_form && rule_of(form_asked_by(&option)).alone &&
            (given.size() > 1 || paths > 0))
            return UsageFailure{.slip = UsageSlip::goes_alone, .option = option.name};
    }
    return std::nullopt;
}

// The option that asks for the command's form, if any: two may not.
std::variant<const Given*, UsageFailure> asking_option(const std::vector<Given>& given) {
    const Given* asking = nullptr;
    for (const Given& option : given) {
        if (!option.option->asks_for_form)
            continue;
        if (asking != nullptr) {
            return UsageFailure{.slip = UsageSlip::not_together,
                                .option = option.name,
                                .other_option = asking->name};
        }
        asking = &option;
    }
    return asking;
}

// An option outside the form asked for: named with the option that asks for its own form
// where it has one form only.
std::optional<UsageFailure> outside_form(const std::vector<Given>& given, const Given* asking) {
    const Form form = form_asked_by(asking);
    for (const Given& option : given) {
        if (holds(option.option->forms, form))
            continue;
        // "--format csv a b" asks for no form, so it is a conversion; --format belongs to the dump
        // form alone, and the failure names "--dump". "--dump --whole-cards f" has no single home
        // for --whole-cards, so it is reported as not together with "--dump".
        const std::optional<Form> own = only_form(option.option->forms);
        if (const Option* home = own ? asker_of(*own) : nullptr; home != nullptr) {
            return UsageFailure{.slip = UsageSlip::goes_with,
                                .option = option.name,
                                .other_option = std::string(home->name)};
        }
        return UsageFailure{.slip = UsageSlip::not_together,
                            .option = option.name,
                            .other_option = asking == nullptr ? "" : asking->name};
    }
    return std::nullopt;
}

std::optional<UsageFailure> unknown_value(const std::vector<Given>& given) {
    for (const Given& option : given) {
        const std::span<const std::string_view> values = option.option->values;
        // An option that takes no value starts out as known, since its empty list could never
        // match.
        bool known = values.empty();
        for (const std::string_view value : values)
            known = known || value == option.value;
        if (!known) {
            return UsageFailure{.slip = UsageSlip::value_unknown,
                                .option = option.name,
                                .value = option.value,
                                .choices = {values.begin(), values.end()}};
        }
    }
    return std::nullopt;
}

}  // namespace

std::variant<Command, UsageFailure> read_command_line(const std::vector<std::string>& arguments) {
    std::vector<Given> given;
    Command command;
    bool options_ended = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        // After the first "--" everything is a path, including a further "--".
        if (options_ended || !is_option(argument)) {
            command.paths.push_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else {
            std::variant<Given, UsageFailure> option = read_option(arguments, at, given);
            if (const UsageFailure* failure = std::get_if<UsageFailure>(&option))
                return *failure;
            given.push_back(std::get<Given>(std::move(option)));
        }
    }

    if (std::optional<UsageFailure> failure = not_alone(given, command.paths.size()))
        return *failure;
    // The pointer found here refers to an element of `given`, which must not grow from now on.
    const std::variant<const Given*, UsageFailure> asking = asking_option(given);
    if (const UsageFailure* failure = std::get_if<UsageFailure>(&asking))
        return *failure;
    if (std::optional<UsageFailure> failure = outside_form(given, std::get<const Given*>(asking)))
        return *failure;
    // Comes after outside_form, so a bad --format value without --dump is reported for the missing
    // --dump first.
    if (std::optional<UsageFailure> failure = unknown_value(given))
        return *failure;
    command.form = form_asked_by(std::get<const Given*>(asking));
    const FormRule& rule = rule_of(command.form);
    // A conversion needs exactly two paths: one gives no_source_and_target, three give
    // several_sources.
    if (command.paths.size() < rule.fewest_paths)
        return UsageFailure{.slip = rule.too_few};
    if (command.paths.size() > rule.most_paths)
        return UsageFailure{.slip = rule.too_many};
    for (const Given& option : given)
        option.option->apply(command, option.value);
    return command;
}

}  // namespace kqv::cli
