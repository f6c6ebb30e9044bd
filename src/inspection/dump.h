// The dump: every card of a version-3 file or record of a version-4 file written out as
// JSON Lines or CSV, texts decoded to UTF-8, for people and scripts to read (the batch
// tool's --dump). Nothing is converted and no file is written.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>

namespace kqv {

enum class DumpFormat { jsonl, csv };

using DumpWarning = std::function<void(const std::string& message)>;

// Writes every card or record of the file at `path` to `out`, in file order, in the
// chosen format. The layout is recognised from the contents: a whole number of 573-byte
// records each beginning with "KQ4" is version 4, else a whole number of 450-byte cards
// is version 3. An empty file fits both and is taken as version 4 holding no records.
//
// Before anything is written, throws FileError for a missing file, one that is not a
// regular file, a length fitting neither layout, or more than 32767 records. A file that
// turns out not to hold the bytes its length gave (it changed, or lied, as under /proc)
// throws FileError too, possibly after some records were written.
// Texts are decoded from CP932; bytes that are not CP932 are shown as U+FFFD and
// reported through `warn` with the file, record and field, and the dump goes on.
void dump_file(const std::string& path, DumpFormat format, std::ostream& out,
               const DumpWarning& warn);

}  // namespace kqv
