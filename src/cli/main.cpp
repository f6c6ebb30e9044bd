// kqv3to4-convert: the conversion run for scripts and machines without a display.
// Exit status: 0 done, 1 the conversion or dump failed (message on stderr), 2 usage error;
// an interrupted run is undone, then the tool ends as the interrupt asks (128 + signal).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "cli/command_line.h"
#include "cli/console.h"
#include "conversion/run_conversion.h"
#include "conversion/target_name.h"
#include "failures/errors.h"
#include "messages/messages.h"
#include "system/file_ops.h"

namespace {

constexpr std::string_view program = "kqv3to4-convert";

using kqv::cli::write_err;
using kqv::cli::write_out;

// Everything the tool says speaks the user's language (the locale's, else the system's
// display language).
const kqv::Language language = kqv::language_from_environment();

// Runs `run` with `rules`; `report` tells what it did (with the run's status text) once
// the target stands, while the run still holds any interrupt, so that an interrupt then
// never cuts the report short: it ends the tool once the report is out. On a terminal
// (not into a file or a pipe) the tool shows meanwhile how far the run has come: one line
// rewritten in place from the start, wiped before the report. The run then goes on a
// thread of its own, and the line and the report are written one at a time.
kqv::RunSummary run_showing_progress(
    kqv::RunRules rules,
    const std::function<void(const std::string& status, const kqv::RunSummary&)>& report,
    const std::function<kqv::RunSummary(const kqv::SetStatusText&, const kqv::RunRules&)>& run) {
    std::string status;
    const kqv::SetStatusText keep_status = [&](const std::string& text) { status = text; };
    if (!kqv::cli::err_is_terminal()) {
        rules.finished = [&](const kqv::RunSummary& done) { report(status, done); };
        return run(keep_status, rules);
    }
    std::mutex output;
    std::string line;  // the progress shown
    bool reported = false;
    const auto wipe_line = [&] {
        if (!line.empty())
            write_err("\r" + std::string(line.size(), ' ') + "\r");
        line.clear();
    };
    std::atomic<int> percent = 0;
    rules.progress = [&](std::uint64_t done, std::uint64_t all) {
        percent = all == 0 ? 100 : static_cast<int>(done * 100 / all);
    };
    rules.finished = [&](const kqv::RunSummary& done) {
        const std::lock_guard lock(output);
        wipe_line();
        reported = true;
        report(status, done);
    };
    std::packaged_task<kqv::RunSummary()> task([&] { return run(keep_status, rules); });
    std::future<kqv::RunSummary> result = task.get_future();
    std::thread runner(std::move(task));
    int shown = -1;
    do {
        const std::lock_guard lock(output);
        if (const int now = percent; now != shown && !reported) {
            shown = now;
            line = kqv::progress_status(now, 1, 1, language);
            write_err("\r" + line);
        }
    } while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    runner.join();
    wipe_line();
    return result.get();
}

void print_summary(const kqv::RunSummary& summary) {
    write_out(kqv::summary_line(summary, language) + "\n");
}

// A line of the tool's own on standard error, named by the tool.
void say(const std::string& line) {
    write_err(std::string(program) + ": " + line + "\n");
}

// What went wrong first, then the forms the command takes; the whole text is --help's.
int usage_error(const kqv::UsageFailure& failure) {
    write_err(std::string(program) + ": " + kqv::usage_error_text(failure, language));
    return 2;
}

int dump(const std::string& path, kqv::DumpFormat format) {
    try {
        kqv::dump_file(path, format, kqv::cli::out_stream(), [](const std::string& warning) {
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
                rules,
                [&](const std::string&, const kqv::RunSummary& done) {
                    write_out(kqv::each_converted_line(source, target, done, language) + "\n");
                },
                [&](const kqv::SetStatusText&, const kqv::RunRules& file_rules) {
                    return kqv::run_conversion(
                        source, target, [](int) {}, [](const std::string&) {}, file_rules);
                });
            ++converted;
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

// Converts SOURCE into TARGET, or (--check) converts SOURCE in memory and reports every
// card that would fail.
int convert_one(const kqv::cli::Command& command) {
    const std::vector<std::string>& paths = command.paths;
    const bool whole_cards = command.whole_cards;
    // A reader that has gone (a closed pipe) fails the tool's own output, never the
    // conversion, which goes on or is undone as it would.
    kqv::cli::ignore_broken_pipes();
    try {
        if (command.form == kqv::cli::Form::check) {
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
                [](const std::string& status, const kqv::RunSummary& done) {
                    if (!status.empty())
                        write_out(status + "\n");
                    print_summary(done);
                },
                [&](const kqv::SetStatusText& status, const kqv::RunRules& rules) {
                    return kqv::run_conversion(
                        paths[0], paths[1], [](int) {}, status, rules);
                });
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

}  // namespace

int main(int argc, char** argv) try {
    using kqv::cli::Form;
    const std::variant<kqv::cli::Command, kqv::UsageFailure> read =
        kqv::cli::read_command_line(kqv::cli::arguments(argc, argv));
    if (const auto* failure = std::get_if<kqv::UsageFailure>(&read))
        return usage_error(*failure);
    const kqv::cli::Command& command = std::get<kqv::cli::Command>(read);
    switch (command.form) {
        case Form::help:
            write_out(kqv::usage_synopsis(language) + kqv::batch_tool_description(language));
            return 0;
        case Form::version:
            write_out(std::string(program) + " " + KQV_VERSION + "\nLicence: MIT (see LICENSE)\n");
            return 0;
        case Form::dump:
            return dump(command.paths.front(), command.format);
        case Form::each:
            kqv::cli::ignore_broken_pipes();
            return convert_each(kqv::cli::expanded_names(command.paths), command.replace,
                                command.whole_cards);
        case Form::convert:
        case Form::check:
            return convert_one(command);
    }
    return 2;
} catch (const kqv::Error& error) {
    // A name given or found that has no UTF-8 spelling: refused before any run.
    say(kqv::error_line(error.failure(), language));
    return 1;
}
