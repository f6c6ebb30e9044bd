// The batch tool's command line read in-process: each form it takes and what it gives,
// and each slip with the facts its message names. The tool's exit status and its usage
// text on standard error are tested end to end (batch_tool_test.cpp), the words of each
// slip with the catalogue (messages_test.cpp).
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kqv {

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload stands beside the type
// it prints and outside the unnamed namespace below, where that lookup would not see it. The slip
// comes out as its enumerator's number, to be matched against the enum's declaration. The quotes
// keep an empty option or value visible as ''.
void PrintTo(const UsageFailure& failure, std::ostream* out) {
    *out << "slip " << static_cast<int>(failure.slip) << " option '" << failure.option
         << "' other '" << failure.other_option << "' value '" << failure.value << "' choices";
    // An empty list leaves the word "choices" with nothing after it, which tells it apart from a
    // list holding one empty string, shown as ''.
    for (const std::string& choice : failure.choices)
        *out << " '" << choice << "'";
}

namespace cli {

// Sits in cli for the same lookup reason. The two flags print as 0 or 1, and form and format as
// enumerator numbers. A field added to Command should be printed here too, or two commands
// differing only in it would look identical in a failed comparison.
void PrintTo(const Command& command, std::ostream* out) {
    *out << "form " << static_cast<int>(command.form) << " replace " << command.replace
         << " whole_cards " << command.whole_cards << " format " << static_cast<int>(command.format)
         << " paths";
    for (const std::string& path : command.paths)
        *out << " '" << path << "'";
}

namespace {

// A table of argument lists that must be accepted, each compared with a whole Command. Options are
// placed before, between and after the paths, so the parser may not depend on their position; the
// order of the paths themselves must be kept.
TEST(CommandLine, EachFormGivesItsPathsAndOptionsWhereverTheOptionsStand) {
    struct Case {
        std::string_view name;
        // The arguments without the program's own name: the first entry is already an option or a
        // path.
        std::vector<std::string> arguments;
        // Fields a case leaves out take the struct's own defaults and are still compared, so an
        // option that set an extra field would fail the case. The plain conversion relies on this
        // for its form, since it names only the paths. Designated initializers must follow the
        // order in which the fields are declared.
        Command command;
    };
    // With --format csv --dump card.kqv, csv is consumed as the value of --format, so paths holds
    // card.kqv alone. The marker -- is dropped from the paths and ends option reading: --, --each,
    // --help gives two paths and no form.
    const std::vector<Case> cases{
        {"a conversion", {"2019.KQV", "2019.KQ4"}, {.paths = {"2019.KQV", "2019.KQ4"}}},
        {"whole cards between the paths",
         {"2019.KQV", "--whole-cards", "2019.KQ4"},
         {.paths = {"2019.KQV", "2019.KQ4"}, .whole_cards = true}},
        {"each, replacing",
         {"--each", "--replace", "a.KQV", "b.KQV", "c.KQV"},
         {.form = Form::each, .paths = {"a.KQV", "b.KQV", "c.KQV"}, .replace = true}},
        {"each after its source, whole cards only",
         {"a.KQV", "--each", "--whole-cards"},
         {.form = Form::each, .paths = {"a.KQV"}, .whole_cards = true}},
        {"a check", {"--check", "a.KQV"}, {.form = Form::check, .paths = {"a.KQV"}}},
        {"a check of whole cards",
         {"a.KQV", "--whole-cards", "--check"},
         {.form = Form::check, .paths = {"a.KQV"}, .whole_cards = true}},
        {"a dump, JSON Lines unless told",
         {"--dump", "card.kqv"},
         {.form = Form::dump, .paths = {"card.kqv"}}},
        {"a dump's format first",
         {"--format", "csv", "--dump", "card.kqv"},
         {.form = Form::dump, .paths = {"card.kqv"}, .format = DumpFormat::csv}},
        {"a dump's format joined to its name",
         {"--dump", "card.kqv", "--format=csv"},
         {.form = Form::dump, .paths = {"card.kqv"}, .format = DumpFormat::csv}},
        {"JSON Lines named",
         {"--format=jsonl", "--dump", "card.kqv"},
         {.form = Form::dump, .paths = {"card.kqv"}, .format = DumpFormat::jsonl}},
        {"a FILE beginning with a dash, after --",
         {"--dump", "--", "-card.kqv"},
         {.form = Form::dump, .paths = {"-card.kqv"}}},
        {"option names after -- are paths",
         {"--", "--each", "--help"},
         {.paths = {"--each", "--help"}}},
        {"a lone dash is a path", {"-", "out.KQ4"}, {.paths = {"-", "out.KQ4"}}},
        {"help", {"--help"}, {.form = Form::help}},
        {"help, short", {"-h"}, {.form = Form::help}},
        {"version", {"--version"}, {.form = Form::version}},
    };
    for (const Case& c : cases) {
        // Adds the case's name to failures reported until the end of this iteration; without it
        // they would all point at the same line of the loop.
        SCOPED_TRACE(c.name);
        const std::variant<Command, UsageFailure> read = read_command_line(c.arguments);
        // The refusal is looked for first because std::get on the wrong alternative throws, which
        // would end the test and leave the later cases unrun.
        if (const UsageFailure* failure = std::get_if<UsageFailure>(&read)) {
            // ADD_FAILURE is non-fatal, so together with the continue one refused case does not
            // hide the results of the others.
            ADD_FAILURE() << "refused: " << testing::PrintToString(*failure);
            continue;
        }
        EXPECT_EQ(std::get<Command>(read), c.command);
    }
}

// The table also fixes which slip wins when several apply. An unknown option comes before a clash
// of options, and a clash before the count of paths: --each --check has no source, yet the answer
// is not_together.
TEST(CommandLine, EachSlipIsNamedWithTheOptionsAndValueAsGiven) {
    // The order counts, since vectors compare element by element. Cases about a missing or unknown
    // format expect this list; the others leave choices empty.
    const std::vector<std::string> formats{"jsonl", "csv"};
    struct Case {
        std::string_view name;
        std::vector<std::string> arguments;
        // The option is expected as typed but cut at the equals sign: --force=yes gives --force,
        // and --help -h gives -h, the second spelling. Facts left out must stay at their defaults,
        // so --each=yes must not report yes as a value.
        UsageFailure failure;
    };
    // In a clash, option and other_option do not follow the typed order: --each --check and --dump
    // card.kqv --check both name --check first. An empty value differs from none: --format= is
    // value_unknown, while --format at the end is value_missing.
    const std::vector<Case> cases{
        // Paths
        {"nothing", {}, {.slip = UsageSlip::no_source_and_target}},
        {"a source alone", {"a.KQV"}, {.slip = UsageSlip::no_source_and_target}},
        {"three paths, as a shell's *.KQV gives them",
         {"a.KQV", "b.KQV", "c.KQV"},
         {.slip = UsageSlip::several_sources}},
        {"each without a source",
         {"--each", "--replace"},
         {.slip = UsageSlip::each_without_source}},
        {"a check without a source", {"--check"}, {.slip = UsageSlip::check_sources}},
        {"a check of two paths", {"--check", "a.KQV", "a.KQ4"}, {.slip = UsageSlip::check_sources}},
        {"a dump without a FILE",
         {"--dump", "--format=csv"},
         {.slip = UsageSlip::dump_without_file}},
        {"a dump of two FILEs", {"--dump", "a.kqv", "b.kqv"}, {.slip = UsageSlip::dump_files}},

        // Options not known, or given wrong
        {"an unknown option",
         {"--force", "a.KQV", "a.KQ4"},
         {.slip = UsageSlip::unknown_option, .option = "--force"}},
        {"an unknown short option",
         {"a.KQV", "a.KQ4", "-f"},
         {.slip = UsageSlip::unknown_option, .option = "-f"}},
        {"an unknown option named without its value",
         {"--force=yes", "a.KQV", "a.KQ4"},
         {.slip = UsageSlip::unknown_option, .option = "--force"}},
        {"an unknown option before options that do not go together",
         {"--each", "--check", "--force", "a.KQV"},
         {.slip = UsageSlip::unknown_option, .option = "--force"}},
        {"a value for an option that takes none",
         {"--each=yes", "a.KQV"},
         {.slip = UsageSlip::value_not_taken, .option = "--each"}},
        {"an option given twice",
         {"--each", "a.KQV", "--each", "b.KQV"},
         {.slip = UsageSlip::given_twice, .option = "--each"}},
        {"help by both its names",
         {"--help", "-h"},
         {.slip = UsageSlip::given_twice, .option = "-h"}},
        {"a format given twice",
         {"--dump", "card.kqv", "--format", "csv", "--format=jsonl"},
         {.slip = UsageSlip::given_twice, .option = "--format"}},
        {"a dump asked twice",
         {"--dump", "card.kqv", "--dump"},
         {.slip = UsageSlip::given_twice, .option = "--dump"}},
        {"a format without its value",
         {"--dump", "card.kqv", "--format"},
         {.slip = UsageSlip::value_missing, .option = "--format", .choices = formats}},
        {"an unknown format",
         {"--dump", "card.kqv", "--format", "xml"},
         {.slip = UsageSlip::value_unknown,
          .option = "--format",
          .value = "xml",
          .choices = formats}},
        {"an empty format joined",
         {"--dump", "card.kqv", "--format="},
         {.slip = UsageSlip::value_unknown, .option = "--format", .value = "", .choices = formats}},
        {"the argument after --format is its value, dash or not",
         {"--dump", "card.kqv", "--format", "--csv"},
         {.slip = UsageSlip::value_unknown,
          .option = "--format",
          .value = "--csv",
          .choices = formats}},

        // Options that do not go together
        {"help with a path",
         {"--help", "a.KQV"},
         {.slip = UsageSlip::goes_alone, .option = "--help"}},
        {"short help with another form",
         {"--each", "a.KQV", "-h"},
         {.slip = UsageSlip::goes_alone, .option = "-h"}},
        {"version with help",
         {"--version", "--help"},
         {.slip = UsageSlip::goes_alone, .option = "--version"}},
        {"replace without each",
         {"--replace", "a.KQV", "a.KQ4"},
         {.slip = UsageSlip::goes_with, .option = "--replace", .other_option = "--each"}},
        {"replace with a check",
         {"--check", "--replace", "a.KQV"},
         {.slip = UsageSlip::goes_with, .option = "--replace", .other_option = "--each"}},
        {"a format without a dump",
         {"--format", "csv", "card.kqv"},
         {.slip = UsageSlip::goes_with, .option = "--format", .other_option = "--dump"}},
        {"each with a check",
         {"--each", "--check", "a.KQV"},
         {.slip = UsageSlip::not_together, .option = "--check", .other_option = "--each"}},
        {"a dump with a check",
         {"--dump", "card.kqv", "--check"},
         {.slip = UsageSlip::not_together, .option = "--check", .other_option = "--dump"}},
        {"whole cards with a dump",
         {"--whole-cards", "--dump", "card.kqv"},
         {.slip = UsageSlip::not_together, .option = "--whole-cards", .other_option = "--dump"}},
        {"options that do not go together before the number of paths",
         {"--each", "--check"},
         {.slip = UsageSlip::not_together, .option = "--check", .other_option = "--each"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::variant<Command, UsageFailure> read = read_command_line(c.arguments);
        // The mirror of the first test's check: here an accepted command is the failure, and it is
        // printed to show how the arguments were understood.
        if (const Command* command = std::get_if<Command>(&read)) {
            ADD_FAILURE() << "taken: " << testing::PrintToString(*command);
            continue;
        }
        // Compares the slip and its facts together, so the right slip with the wrong option, value
        // or choices still fails.
        EXPECT_EQ(std::get<UsageFailure>(read), c.failure);
    }
}

}  // namespace
}  // namespace cli
}  // namespace kqv
