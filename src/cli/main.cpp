// kqv3to4-convert: the conversion run for scripts and machines without a display.
// Exit status: 0 done, 1 the conversion or dump failed (message on stderr), 2 usage error;
// an interrupted run is undone, then the tool ends as the interrupt asks (128 + signal).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/console.h"
#include "cli/dump_arguments.h"
#include "conversion/run_conversion.h"
#include "conversion/target_name.h"
#include "failures/errors.h"
#include "messages/messages.h"
#include "system/file_ops.h"

namespace {

constexpr std::string_view program = "kqv3to4-convert";

constexpr std::string_view synopsis_text =
    "Usage: kqv3to4-convert [--whole-cards] SOURCE TARGET\n"
    "  or:  kqv3to4-convert --each [--replace] [--whole-cards] SOURCE...\n"
    "  or:  kqv3to4-convert --check [--whole-cards] SOURCE\n"
    "  or:  kqv3to4-convert --dump FILE [--format jsonl|csv]\n"
    "  or:  kqv3to4-convert --help | --version\n";

constexpr std::string_view description_text =
    "\n"
    "Converts a version-3 scorecard file (.KQV, 450-byte cards) into a version-4 file\n"
    "(.KQ4, 573-byte cards), in date order, merging nine-hole continuation cards.\n"
    "The working files _work.kqv and tmp_tmp.tmp are made in the current directory, the\n"
    "new target beside the target as TARGET.kqv3to4-new.tmp, and all are removed\n"
    "afterwards; one conversion at a time works in a directory. On a failure or an\n"
    "interrupt the target is left as it was. A target that holds version-3 cards, and a\n"
    "source that is already a version-4 file, are refused.\n"
    "\n"
    "  --each          convert each SOURCE to the name beside it that its name up to\n"
    "                  the first dot gives, with .KQ4 (2019.KQV -> 2019.KQ4), one after\n"
    "                  another; go on after a failure; exit 0 only if all were converted.\n"
    "                  An existing target is left alone and that file not converted;\n"
    "                  so 'kqv3to4-convert --each *.KQV' converts every file in a folder\n"
    "                  where 'kqv3to4-convert *.KQV' would refuse or misread the names\n"
    "  --replace       with --each: replace existing targets (a copy is kept while the\n"
    "                  run lasts, as for SOURCE TARGET)\n"
    "  --whole-cards   convert a SOURCE that ends with less than a card (cut off when\n"
    "                  it was copied) without those bytes, rather than refuse it\n"
    "  --check SOURCE  convert in memory only, write no file, and report every card\n"
    "                  and field that would fail\n"
    "  --dump FILE     write every card of a version-3 file, or record of a version-4\n"
    "                  file, to standard output, texts decoded from Shift-JIS to UTF-8;\n"
    "                  the version is recognised from the contents; no file is written\n"
    "  --format F      with --dump: jsonl (JSON Lines, one object a line; the default)\n"
    "                  or csv (with a header row, UTF-8 with a byte-order mark)\n"
    "  -h, --help      show this text\n"
    "  --version       show the version and the licence\n";

using kqv::cli::write_err;
using kqv::cli::write_out;

// Failures and the summary speak the locale's language (English unless it asks for
// Japanese); the usage text is English only.
const kqv::Language language = kqv::language_from_environment();

// Runs `run` with `rules`, and on a terminal (not into a file or a pipe) shows meanwhile
// how far it has come: one line rewritten in place from the start, wiped once the run is
// over. The run then goes on a thread of its own so that only this one writes to the
// console, and its status text waits until it is over.
kqv::RunSummary run_showing_progress(
    kqv::RunRules rules,
    const std::function<kqv::RunSummary(const kqv::SetStatusText&, const kqv::RunRules&)>& run) {
    std::string status;
    const kqv::SetStatusText keep_status = [&](const std::string& text) { status = text; };
    const auto show_status = [&] {
        if (!status.empty())
            write_out(status + "\n");
    };
    if (!kqv::cli::err_is_terminal()) {
        const kqv::RunSummary summary = run(keep_status, rules);
        show_status();
        return summary;
    }
    std::atomic<int> percent = 0;
    rules.progress = [&](std::uint64_t done, std::uint64_t all) {
        percent = all == 0 ? 100 : static_cast<int>(done * 100 / all);
    };
    std::packaged_task<kqv::RunSummary()> task([&] { return run(keep_status, rules); });
    std::future<kqv::RunSummary> result = task.get_future();
    std::thread runner(std::move(task));
    std::string line;
    int shown = -1;
    do {
        if (const int now = percent; now != shown) {
            shown = now;
            line = kqv::progress_status(now, 1, 1, language);
            write_err("\r" + line);
        }
    } while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    runner.join();
    write_err("\r" + std::string(line.size(), ' ') + "\r");
    const kqv::RunSummary summary = result.get();
    show_status();
    return summary;
}

void print_summary(const kqv::RunSummary& summary) {
    write_out(kqv::summary_line(summary, language) + "\n");
}

// A line of the tool's own on standard error, named by the tool.
void say(const std::string& line) {
    write_err(std::string(program) + ": " + line + "\n");
}

// What went wrong first, then the forms the command takes; the whole text is --help's.
int usage_error(std::string_view why) {
    write_err(std::string(program) + ": " + std::string(why) + "\n\n" + std::string(synopsis_text) +
              "Try '" + std::string(program) + " --help' for more.\n");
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
        say(kqv::error_line(error.failure(), language));
        return 1;
    } catch (const std::exception& error) {
        kqv::cli::out_stream().flush();
        write_err(std::string(program) + ": error: " + error.what() + "\n");
        return 1;
    }
}

// Converts each source to the target its name suggests, one run after another; a file
// whose target another source would share is not converted. Exit status 0 only when all
// were converted.
int convert_each(const std::vector<std::string>& sources, bool replace, bool whole_cards) {
    std::vector<std::string> targets;
    std::vector<std::string> places;     // where each target leads; empty when unknown
    std::map<std::string, int> sharing;  // a target's place -> how many sources give it
    for (const std::string& source : sources) {
        targets.push_back(kqv::suggested_target_name(source));
        try {
            places.push_back(kqv::resolved_location(targets.back()));
            ++sharing[places.back()];
        } catch (const kqv::Error&) {
            places.emplace_back();  // the file's own run meets the failure and reports it
        }
    }
    const kqv::RunRules rules{.replace_existing = replace,
                              .how_to_replace = "--replace",
                              .whole_cards_only = whole_cards};
    std::int64_t converted = 0;
    const auto report_total = [&] {
        write_out(
            kqv::each_total_line(converted, static_cast<std::int64_t>(sources.size()), language) +
            "\n");
    };
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string& source = sources[i];
        const std::string& target = targets[i];
        try {
            if (kqv::cli::is_unmatched_pattern(source))
                throw kqv::Error(kqv::Failure{.kind = kqv::FailureKind::no_match, .file = source});
            if (!places[i].empty() && sharing[places[i]] > 1) {
                throw kqv::Error(kqv::Failure{
                    .kind = kqv::FailureKind::shared_target, .file = source, .other_file = target});
            }
            const kqv::RunSummary summary = run_showing_progress(
                rules, [&](const kqv::SetStatusText&, const kqv::RunRules& file_rules) {
                    return kqv::run_conversion(
                        source, target, [](int) {}, [](const std::string&) {}, file_rules);
                });
            ++converted;
            write_out(kqv::each_converted_line(source, target, summary, language) + "\n");
            if (summary.interrupted_after != 0) {
                report_total();
                say(kqv::interrupted_after_line(summary.interrupted_after, target, language));
                kqv::end_as_interrupted(summary.interrupted_after);
            }
        } catch (const kqv::RunInterrupted& interrupted) {
            say(kqv::each_failed_line(source, interrupted.failure(), language));
            report_total();
            kqv::end_as_interrupted(interrupted.signal());
        } catch (const kqv::Error& error) {
            say(kqv::each_failed_line(source, error.failure(), language));
            if (error.failure().signal != 0) {
                report_total();
                kqv::end_as_interrupted(error.failure().signal);
            }
        } catch (const std::bad_alloc&) {
            const kqv::Failure no_memory{.kind = kqv::FailureKind::out_of_memory, .file = source};
            say(kqv::each_failed_line(source, no_memory, language));
        }
    }
    report_total();
    return converted == static_cast<std::int64_t>(sources.size()) ? 0 : 1;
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

    if (options.size() == 1 && paths.empty() && (options[0] == "--help" || options[0] == "-h")) {
        write_out(std::string(synopsis_text) + std::string(description_text));
        return 0;
    }
    if (options.size() == 1 && paths.empty() && options[0] == "--version") {
        write_out(std::string(program) + " " + KQV_VERSION + "\nLicence: MIT (see LICENSE)\n");
        return 0;
    }
    bool check = false;
    bool each = false;
    bool replace = false;
    bool whole_cards = false;
    const std::map<std::string_view, bool*> flags{{"--check", &check},
                                                  {"--each", &each},
                                                  {"--replace", &replace},
                                                  {"--whole-cards", &whole_cards}};
    for (const std::string& option : options) {
        const auto found = flags.find(option);
        if (found == flags.end())
            return usage_error("unknown option '" + option + "'");
        bool& flag = *found->second;
        if (flag)
            return usage_error("'" + option + "' given twice");
        flag = true;
    }
    if (replace && !each)
        return usage_error("--replace goes with --each");
    if (each && check)
        return usage_error("--each and --check go separately");
    if (each) {
        if (paths.empty())
            return usage_error("--each takes one SOURCE or more");
        kqv::cli::ignore_broken_pipes();
        return convert_each(kqv::cli::expanded_names(paths), replace, whole_cards);
    }
    if (!check && paths.size() > 2) {
        return usage_error("to convert each file to its own .KQ4, use --each ('" +
                           std::string(program) +
                           " --each SOURCE...'); without it the last "
                           "file given is the TARGET");
    }
    if (paths.size() != (check ? 1u : 2u)) {
        return usage_error(check ? "--check takes exactly one SOURCE"
                                 : "expected a SOURCE and a TARGET");
    }

    // A reader that has gone (a closed pipe) fails the tool's own output, never the
    // conversion, which goes on or is undone as it would.
    kqv::cli::ignore_broken_pipes();
    try {
        if (check) {
            // Every card that cannot be converted, so that all can be corrected at once.
            const kqv::CardCheck checked = kqv::check_every_card(paths[0], whole_cards);
            for (const kqv::Failure& failure : checked.failures)
                say(kqv::error_line(failure, language));
            if (!checked.failures.empty()) {
                say(kqv::check_failures_line(static_cast<std::int64_t>(checked.failures.size()),
                                             checked.summary.cards_read, language));
                return 1;
            }
            write_out(kqv::check_summary_line(checked.summary, language) + "\n");
        } else {
            const kqv::RunSummary summary = run_showing_progress(
                kqv::RunRules{.whole_cards_only = whole_cards},
                [&](const kqv::SetStatusText& status, const kqv::RunRules& rules) {
                    return kqv::run_conversion(
                        paths[0], paths[1], [](int) {}, status, rules);
                });
            print_summary(summary);
            if (summary.interrupted_after != 0) {
                say(kqv::interrupted_after_line(summary.interrupted_after, paths[1], language));
                kqv::end_as_interrupted(summary.interrupted_after);
            }
        }
        return 0;
    } catch (const kqv::RunInterrupted& interrupted) {
        say(kqv::render(interrupted.failure(), language));
        kqv::end_as_interrupted(interrupted.signal());
    } catch (const kqv::Error& error) {
        say(kqv::error_line(error.failure(), language));
        // An interrupt that came after the target was in place ends the tool as it asked.
        if (error.failure().signal != 0)
            kqv::end_as_interrupted(error.failure().signal);
        return 1;
    } catch (const std::bad_alloc&) {
        const kqv::Failure no_memory{.kind = kqv::FailureKind::out_of_memory, .file = paths[0]};
        say(kqv::error_line(no_memory, language));
        return 1;
    } catch (const std::exception& error) {
        const kqv::Failure unworded{.kind = kqv::FailureKind::unworded, .text = error.what()};
        say(kqv::error_line(unworded, language));
        return 1;
    }
}
