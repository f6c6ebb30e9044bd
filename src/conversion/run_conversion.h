// The conversion run: a whole version-3 file into a version-4 file, by way of the
// working files in the current directory, undone completely when it fails.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/card3.h"
#include "records/card4.h"
#include "records/errors.h"

namespace kqv {

inline constexpr int pointer_arrow = 1;
inline constexpr int pointer_hourglass = 11;
inline constexpr const char* completion_text = "Data Exchange Complete!";
inline constexpr const char* target_backup_name = "tmp_tmp.tmp";

// How long a run waits for another run in the same folder to finish.
inline constexpr std::chrono::seconds folder_lock_wait{30};

using SetScreenPointer = std::function<void(int pointer_code)>;
using SetStatusText = std::function<void(const std::string& text)>;

struct RunSummary {
    std::int64_t cards_read = 0;
    std::int64_t continuations_merged = 0;
    std::int64_t records_written = 0;
};

// A run that failed or was refused. Its failure says what failed (naming the file, and
// for a card its record number in the source, the field and its text) and, as its
// outcome, what became of the target (TargetState, failure.h).
class RunError : public Error {
  public:
    // `cause` with the outcome for its target.
    RunError(Failure cause, TargetOutcome outcome);

    TargetState target_state() const { return failure().outcome->state; }
    // Where the target's former contents are kept when they could not be put back.
    std::string backup_location() const;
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
// One run at a time works in a folder: a run waits up to folder_lock_wait for another
// in the current directory. Refused before any file is touched: no source or target
// given; a source that is not a regular file, is not a whole number of cards, holds
// more cards than the ordering allows, or changes while it is read; source and target
// are one file, or one of them is a working file; a directory or other non-file stands
// at the target, or at a working file's name; a backup left by a run that was cut off
// would be overwritten; a card's date gives no key.
// Any later failure, and an interrupt, undoes the run: the target path holds what it
// held before, the working files are gone, the arrow is back, the status text is not
// set, and a RunError (RunInterrupted) says what failed and what became of the target.
RunSummary run_conversion(const std::string& source_path, const std::string& target_path,
                          const SetScreenPointer& set_screen_pointer,
                          const SetStatusText& set_status_text);

// The look-ahead loop over the date-ordered cards at positions [first, end): each card
// with its follower goes through convert_card, a merged follower is skipped. `first`
// must be a position where a record begins (0, or a card not merged into the one before
// it). `card_at` gives the card at a position, where it lies; `write_card` takes each
// finished record; `source_record` gives a position's record number in the source, for
// failure messages.
RunSummary convert_ordered_cards(std::int64_t first, std::int64_t end,
                                 const std::function<Card3View(std::int64_t)>& card_at,
                                 const std::function<void(const Card4&)>& write_card,
                                 const std::function<std::int64_t(std::int64_t)>& source_record);

// Converts a whole version-3 file image in memory, in the same order and with the same
// checks as the run, and hands each finished record to `write_card` (which may ignore
// it). No file is read or written. `source_name` names the source in messages.
RunSummary convert_in_memory(std::string_view source_bytes, const std::string& source_name,
                             const std::function<void(const Card4&)>& write_card);

// Reads a version-3 file as the run does (a regular file only, its length checked
// before reading, read in one go) and converts it in memory, writing nothing.
RunSummary check_conversion(const std::string& source_path);

}  // namespace kqv
