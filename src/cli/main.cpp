// kqv3to4-convert: the conversion run for scripts and machines without a display.
// Exit status: 0 done, 1 the conversion or dump failed (message on stderr), 2 usage error;
// an interrupted run is undone, then the tool ends as the interrupt asks (128 + signal).
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "cli/dump.h"
#include "conversion/run_conversion.h"
#include "records/errors.h"
#include "records/file_ops.h"
#include "records/messages.h"

namespace {

constexpr std::string_view program = "kqv3to4-convert";

constexpr std::string_view usage_text =
    "Usage: kqv3to4-convert SOURCE TARGET\n"
    "       kqv3to4-convert --check SOURCE\n"
    "       kqv3to4-convert --dump FILE [--format jsonl|csv]\n"
    "       kqv3to4-convert --help | --version\n"
    "\n"
    "Converts a version-3 scorecard file (.KQV, 450-byte cards) into a version-4 file\n"
    "(.KQ4, 573-byte cards), in date order, merging nine-hole continuation cards.\n"
    "The working files _work.kqv and tmp_tmp.tmp are made in the current directory and\n"
    "removed afterwards (a leftover __temp.tmp is removed too); one conversion at a time\n"
    "works in a directory. On a failure or an interrupt the target is left as it was.\n"
    "\n"
    "  --check SOURCE  convert in memory only, write no file, and report the first\n"
    "                  card and field that would fail\n"
    "  --dump FILE     write every card of a version-3 file, or record of a version-4\n"
    "                  file, to standard output, texts decoded from Shift-JIS to UTF-8;\n"
    "                  the version is recognised from the contents; no file is written\n"
    "  --format F      with --dump: jsonl (JSON Lines, one object a line; the default)\n"
    "                  or csv (with a header row, UTF-8 with a byte-order mark)\n"
    "  --help          show this text\n"
    "  --version       show the version\n";

using kqv::cli::write_err;
using kqv::cli::write_out;

// Failures and the summary speak the locale's language (English unless it asks for
// Japanese); the usage text is English only.
const kqv::Language language = kqv::language_from_environment();

void print_summary(const kqv::RunSummary& summary) {
    write_out(
        kqv::summary_line(
            {summary.cards_read, summary.continuations_merged, summary.records_written}, language) +
        "\n");
}

int usage_error(std::string_view why) {
    write_err(std::string(program) + ": " + std::string(why) + "\n\n" + std::string(usage_text));
    return 2;
}

int dump(const std::vector<std::string>& arguments) {
    kqv::DumpRequest request;
    try {
        request = kqv::dump_request(arguments);
    } catch (const kqv::UsageError& error) {
        return usage_error(error.what());
    }
    try {
        kqv::dump_file(request.path, request.format, kqv::cli::out_stream(),
                       [](const std::string& warning) {
                           write_err(std::string(program) + ": warning: " + warning + "\n");
                       });
        kqv::cli::out_stream().flush();
        return 0;
    } catch (const kqv::Error& error) {
        kqv::cli::out_stream().flush();
        write_err(std::string(program) + ": " + kqv::error_line(error.failure(), language) + "\n");
        return 1;
    } catch (const std::exception& error) {
        kqv::cli::out_stream().flush();
        write_err(std::string(program) + ": error: " + error.what() + "\n");
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments = kqv::cli::arguments(argc, argv);
    if (kqv::asks_for_dump(arguments))
        return dump(arguments);
    std::vector<std::string> options;
    std::vector<std::string> paths;
    bool options_ended = false;
    for (const std::string& argument : arguments) {
        if (!options_ended && argument == "--") {
            options_ended = true;
        } else if (!options_ended && argument.size() > 1 && argument[0] == '-') {
            options.push_back(argument);
        } else {
            paths.push_back(argument);
        }
    }

    if (options.size() == 1 && paths.empty() && options[0] == "--help") {
        write_out(usage_text);
        return 0;
    }
    if (options.size() == 1 && paths.empty() && options[0] == "--version") {
        write_out(std::string(program) + " " + KQV_VERSION + "\n");
        return 0;
    }
    for (const std::string& option : options) {
        if (option != "--check")
            return usage_error("unknown option '" + option + "'");
    }
    const bool check = options.size() == 1;
    if (options.size() > 1 || paths.size() != (check ? 1u : 2u)) {
        return usage_error(check ? "--check takes exactly one SOURCE"
                                 : "expected a SOURCE and a TARGET");
    }

    // A reader that has gone (a closed pipe) fails the tool's own output, never the
    // conversion, which goes on or is undone as it would.
    kqv::cli::ignore_broken_pipes();
    try {
        if (check) {
            print_summary(kqv::check_conversion(paths[0]));
        } else {
            const kqv::RunSummary summary = kqv::run_conversion(
                paths[0], paths[1], [](int) {},
                [](const std::string& text) { write_out(text + "\n"); });
            print_summary(summary);
            if (summary.interrupted_after != 0) {
                write_err(
                    std::string(program) + ": " +
                    kqv::interrupted_after_line(summary.interrupted_after, paths[1], language) +
                    "\n");
                kqv::end_as_interrupted(summary.interrupted_after);
            }
        }
        return 0;
    } catch (const kqv::RunInterrupted& interrupted) {
        write_err(std::string(program) + ": " + kqv::render(interrupted.failure(), language) +
                  "\n");
        kqv::end_as_interrupted(interrupted.signal());
    } catch (const kqv::Error& error) {
        write_err(std::string(program) + ": " + kqv::error_line(error.failure(), language) + "\n");
        // An interrupt that came after the target was in place ends the tool as it asked.
        if (error.failure().signal != 0)
            kqv::end_as_interrupted(error.failure().signal);
        return 1;
    } catch (const std::bad_alloc&) {
        const kqv::Failure no_memory{.kind = kqv::FailureKind::out_of_memory, .file = paths[0]};
        write_err(std::string(program) + ": " + kqv::error_line(no_memory, language) + "\n");
        return 1;
    } catch (const std::exception& error) {
        const kqv::Failure unworded{.kind = kqv::FailureKind::unworded, .text = error.what()};
        write_err(std::string(program) + ": " + kqv::error_line(unworded, language) + "\n");
        return 1;
    }
}
