// The message catalogue: the one place where failures become words, in English and in
// Japanese side by side (messages.cpp). Each failure kind has one whole sentence per
// language, with named placeholders for its facts, so that a language may order them
// as it needs. The batch tool asks for the language of the user's locale; the windows
// always speak Japanese.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/run_summary.h"
#include "failures/failure.h"
#include "failures/usage_failure.h"
#include "system/language.h"

namespace kqv {

// Who reads a failure: the batch tool's user, or the windows', whose ways to look closer
// or go on are the failure box's (its details, its button), not the batch tool's options.
enum class Reader { batch_tool, windows };

// The failure in words: its own sentence, then what became of the run's target, then
// what the user can do.
std::string render(const Failure& failure, Language language, Reader reader = Reader::batch_tool);

// The reason for a system error: the catalogue's words for the common ones, otherwise
// the system's own text in that language where it has one (with the error number,
// except for a POSIX error in English).
std::string system_error_text(const std::error_code& error, Language language);

// The texts around failures that the batch tool prints; the counts are the run's own.
std::string error_line(const Failure& failure, Language language);  // "error: ..."
std::string summary_line(const RunSummary& counts, Language language);
// The summary of a conversion made in memory only: what a run would write.
std::string check_summary_line(const RunSummary& counts, Language language);
// After the failures of a check: how many of the cards cannot be converted.
std::string check_failures_line(std::int64_t failed, std::int64_t cards, Language language);
// Many files at once: a line for a file converted, one for a file not converted, and
// how many of all were converted.
std::string each_converted_line(const std::string& source, const std::string& target,
                                const RunSummary& counts, Language language);
std::string each_failed_line(const std::string& source, const Failure& failure, Language language);
std::string each_total_line(std::int64_t converted, std::int64_t count, Language language);
// An interrupt (`signal`) that came once the run's target was in place, so that the run
// stands.
std::string interrupted_after_line(int signal, const std::string& target, Language language);

// A command line that the batch tool cannot take: why, a blank line, the forms its
// command line takes and where to read more; what follows "kqv3to4-convert: ".
std::string usage_error_text(const UsageFailure& failure, Language language);
// The forms the batch tool's command line takes, a line each (how --help begins).
std::string usage_synopsis(Language language);
// What the batch tool does and each of its options: --help's text after the synopsis.
std::string batch_tool_description(Language language);

// Fills a template: "{name}" takes the value of `name`; "[A|B]" is A when every
// placeholder in A has a value, else B (B may be left out: "[A]"). `value_of` gives
// nothing for a name without a value.
std::string fill_template(
    std::string_view pattern,
    const std::function<std::optional<std::string>(std::string_view name)>& value_of);

// The help's own words: the title of its windows and message boxes, and why a topic of
// the help file at `path` could not be shown. `why` is the failure of reading the file.
std::string help_title(Language language);
std::string help_page_title(const std::string& topic_title, Language language);
std::string help_file_unreadable(const std::string& path, const Failure& why, Language language);
std::string help_topic_missing(const std::string& path, std::uintptr_t context, Language language);
std::string help_without_topics(const std::string& path, Language language);

// ---- The counts after a conversion, as the windows show them ----

// What a successful run read, merged and wrote: a short `line` for the window, and the
// `sentence` that says it whole (the line's tooltip and what a screen reader reads).
struct CountsWords {
    std::string line;
    std::string sentence;
};
CountsWords counts_words(const RunSummary& summary, Language language);

// ---- The windows' questions and status around a conversion ----

// Whether to replace the existing target `name` (`size` bytes; for a version-4 file its
// records and the date of its newest round).
std::string replace_question(const std::string& name, std::uint64_t size,
                             std::optional<std::int64_t> records,
                             std::optional<std::string> newest_round, Language language);
// The status after the user kept the target `name` rather than replace it.
std::string kept_target_status(const std::string& name, Language language);
// Why a file chosen, dropped or given was not taken: its name (`shown_name`, with U+FFFD
// for each part that is no character) cannot be named again, and taking a likeness of it
// would name another file.
std::string unreadable_name_message(const std::string& shown_name, Language language);
// The status after a conversion failed or was refused.
std::string failed_status(Language language);
// The failure box's details: every card of the source that cannot be converted, each in
// words, then how many of `cards` they are.
std::string card_failures_details(const std::vector<Failure>& failures, std::int64_t cards,
                                  Language language);
// The failure box's button for a source cut off within its last card.
std::string whole_cards_offer(Language language);

// ---- A run under way, and several files converted from the window ----

// Whether to stop the run under way (Escape, END or the close box during a run).
std::string stop_question(Language language);
// How far the run has come, in the status: `percent` of it; of several files, the
// `index`th (from 1) of `count`.
std::string progress_status(int percent, std::size_t index, std::size_t count, Language language);
// The status after the user stopped the run.
std::string stopped_status(Language language);
// The source and target labels when `count` files are chosen at once.
std::string several_sources_text(std::size_t count, Language language);
std::string several_targets_text(Language language);
// Whether to replace the existing targets `names` of several sources, asked once for all.
std::string several_replace_question(const std::vector<std::string>& names, Language language);
// A line of several files' report: the source whose existing target was kept, and one the
// run never reached, being stopped.
std::string each_kept_line(const std::string& source, const std::string& target, Language language);
std::string each_not_reached_line(const std::string& source, Language language);

}  // namespace kqv
