// Writing a run's two files: the working copy (the cards in date order) and the converted
// target.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "conversion/ordered_source.h"
#include "conversion/run_summary.h"
#include "system/file_ops.h"

namespace kqv {

// Writes the working copy and the target's records, each from offset 0 through one small
// block (a buffer of either whole file would cost the system fresh pages for every byte),
// and returns what the conversion counted. A block of cards goes to the working copy, then
// those cards are converted. The target's bytes are handed to the disk along the way
// (File::start_writeback); neither file is synced here. `between_blocks` is called before
// each block is written and may throw to stop the writing; `wrote` after it, with the
// block's size. A card that cannot be converted stops the writing there, so the failure
// is that of the earliest such card in date order.
RunSummary write_working_copy_and_target(const OrderedSource& source,
                                         const std::string& source_name, File& work, File& target,
                                         const std::function<void()>& between_blocks,
                                         const std::function<void(std::uint64_t)>& wrote);

}  // namespace kqv
