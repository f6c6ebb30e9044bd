// The conversion run: a whole version-3 file into a version-4 file, by way of the
// working files in the current directory, undone completely when it fails.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/card3.h"
#include "records/card4.h"

namespace kqv {

inline constexpr int pointer_arrow = 1;
inline constexpr int pointer_hourglass = 11;
inline constexpr const char* completion_text = "Data Exchange Complete!";
inline constexpr const char* target_backup_name = "tmp_tmp.tmp";

using SetScreenPointer = std::function<void(int pointer_code)>;
using SetStatusText = std::function<void(const std::string& text)>;

struct RunSummary {
    std::int64_t cards_read = 0;
    std::int64_t continuations_merged = 0;
    std::int64_t records_written = 0;
};

// Converts `source_path` into `target_path`. Reports the busy and arrow pointers and
// the completion text through the two operations.
//
// Refused before any file is touched: source and target are one file (or one of them
// is a working file), a directory stands at the target, a backup left by a run that was
// cut off would be overwritten, the source's length is not a whole number of cards, or
// it holds more cards than the ordering allows.
// Any later failure undoes the run: the target path holds what it held before, the
// working files are gone, the arrow is back, the status text is not set, and a
// kqv::Error says what failed (for a card: its record number in the source and field).
RunSummary run_conversion(const std::string& source_path, const std::string& target_path,
                          const SetScreenPointer& set_screen_pointer,
                          const SetStatusText& set_status_text);

// The look-ahead loop over date-ordered cards: each card with its follower goes through
// convert_card, a merged follower is skipped. `read_card` fills the card at a position
// (from 0); `write_card` takes each finished record; `source_record` gives a position's
// record number in the source, for failure messages.
RunSummary convert_ordered_cards(std::int64_t count,
                                 const std::function<void(std::int64_t, Card3&)>& read_card,
                                 const std::function<void(const Card4&)>& write_card,
                                 const std::function<std::int64_t(std::int64_t)>& source_record);

// Converts a whole version-3 file image in memory, in the same order and with the same
// checks as the run, and hands each finished record to `write_card` (which may ignore
// it). No file is read or written. `source_name` names the source in messages.
RunSummary convert_in_memory(std::string_view source_bytes, const std::string& source_name,
                             const std::function<void(const Card4&)>& write_card);

}  // namespace kqv
