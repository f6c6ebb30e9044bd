// The conversion run: a whole version-3 file into a version-4 file, by way of the
// working files in the current directory, undone completely when it fails.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
// the completion text through the two operations. On any failure the target path holds
// what it held before, the working files are gone, the arrow is back, and a kqv::Error
// says what failed.
RunSummary run_conversion(const std::string& source_path, const std::string& target_path,
                          const SetScreenPointer& set_screen_pointer,
                          const SetStatusText& set_status_text);

}  // namespace kqv
