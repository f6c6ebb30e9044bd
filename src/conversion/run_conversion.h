// The conversion run: a whole version-3 file into a version-4 file, by way of the
// working files in the current directory, undone completely when it fails.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/ordered_source.h"
#include "conversion/run_display.h"
#include "failures/errors.h"
#include "records/card4.h"

namespace kqv {

inline constexpr const char* target_backup_name = "tmp_tmp.tmp";
// The new target is written beside the target under the target's name with this ending,
// then takes the target's name in one step.
inline constexpr const char* new_target_ending = ".kqv3to4-new.tmp";

// How long a run waits for another run in the same folder to finish.
inline constexpr std::chrono::seconds folder_lock_wait{30};

// A run that failed or was refused. Its failure says what failed (naming the file, and
// for a card its record number in the source, the field and its text) and, as its
// outcome, what became of the target (TargetState, failure.h).
class RunError : public Error {
  public:
    // `cause` with the outcome for its target.
    RunError(Failure cause, TargetOutcome outcome);

    TargetState target_state() const { return failure().outcome->state; }
};

// A run stopped by an interrupt (Ctrl+C, a termination request, a hang-up), undone as a
// failure is. `signal()` is the interrupt's signal number.
class RunInterrupted : public RunError {
  public:
    RunInterrupted(int signal, TargetOutcome outcome);
    int signal() const { return failure().signal; }
};

// Converts `source_path` into `target_path`. Reports the busy and arrow pointers and
// the completion text through the two operations.
//
// One run at a time changes a folder: a run locks its current directory (its working
// files) and the folders of the target's entry (and, for a link at the target, where it
// leads), each folder once however it is reached, waiting up to folder_lock_wait for
// another run; an interrupt ends the wait. Refused before any file is touched: no source
// or target given; a source that is not a regular file, is not a whole number of cards,
// holds more cards than the ordering allows, or changes while it is read; source and
// target are one file, or one of them is a working file or the new target's file; a
// target path that ends with a separator; a directory or other non-file stands at the
// target, or at a working file's name; anything at the backup's name (left by a run that
// was cut off, perhaps the only copy of an earlier target); a card's date gives no key.
//
// The new target is written under the target's name with new_target_ending, put on the
// disk, and then takes the target's name in one step: until then the target is never
// touched. Any failure before that step, and an interrupt, undoes the run: the target is
// as it was, the run's own files are removed (a removal that fails is reported with the
// file and what it holds), the arrow is back, the status text is not set, and a RunError
// (RunInterrupted) says what failed and what became of the target. A failure after that
// step says that the target holds the new conversion. An interrupt after it lets the run
// stand: the summary's interrupted_after holds its signal, for the caller to act on once
// it has reported the run.
//
// Also refused: a source that is already a version-4 file, and a target that holds
// version-3 cards (a version-3 file given as the target by a slip).
RunSummary run_conversion(const std::string& source_path, const std::string& target_path,
                          const SetScreenPointer& set_screen_pointer,
                          const SetStatusText& set_status_text);

// What a caller may ask of a run beyond the usual.
struct RunRules {
    // An existing target is backed up and replaced; false refuses it (target_exists),
    // naming `how_to_replace` as the way to ask for it.
    bool replace_existing = true;
    std::string how_to_replace{};
    // A source that ends with less than a card is converted without those bytes (told in
    // the summary) rather than refused.
    bool whole_cards_only = false;
    // Told how far the writing of the run's files has come: the bytes written so far and
    // about how many there will be (`done` reaches `all` as the run completes). Called
    // on the run's thread after each block; it may throw to stop the run, which is then
    // undone as after any failure.
    std::function<void(std::uint64_t done, std::uint64_t all)> progress{};
    // Told what the run did once the target stands (`interrupted_after` not yet set),
    // still holding any interrupt, so that a report made here is never cut short by one:
    // an interrupt that came meanwhile is the summary's `interrupted_after`. On the run's
    // thread; should it throw, the run ends with that failure, its target converted.
    std::function<void(const RunSummary& done)> finished{};
};

RunSummary run_conversion(const std::string& source_path, const std::string& target_path,
                          const SetScreenPointer& set_screen_pointer,
                          const SetStatusText& set_status_text, const RunRules& rules);

// What stands at a target that a conversion would replace: a regular file of `size`
// bytes, and for a version-4 file its record count and the date (year, month, day) of its
// newest round.
struct ExistingTarget {
    std::uint64_t size = 0;
    std::optional<std::int64_t> records{};
    std::optional<std::array<std::int16_t, 3>> newest_round{};
};

// The file at `path` (links followed), when a regular file with contents stands there.
std::optional<ExistingTarget> existing_target(const std::string& path);

// Converts a whole version-3 file image in memory, in the same order and with the same
// checks as the run, and hands each finished record to `write_card` (which may ignore
// it). No file is read or written. `source_name` names the source in messages.
RunSummary convert_in_memory(std::string_view source_bytes, const std::string& source_name,
                             const std::function<void(const Card4&)>& write_card);

// Reads a version-3 file as the run does (a regular file only, its length checked
// before reading, read in one go) and converts it in memory, writing nothing: the
// summary, or (a CardError) the first card in date order that cannot be converted.
RunSummary check_conversion(const std::string& source_path);

// The same, going on past a card that cannot be converted: every such card is told.
CardCheck check_every_card(const std::string& source_path, bool whole_cards_only = false);

}  // namespace kqv
