// Writing a run's two files: the working copy (the cards in date order) and the converted
// target, the one and parts of the other at once where the machine has the processors.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conversion/job_runner.h"
#include "conversion/ordered_source.h"
#include "system/file_ops.h"

namespace kqv {

// A part of the target: the records of the ordered cards at positions [first, end), from
// record `first_record` (counted from 0) on. `first` is a position where a record begins.
struct Part {
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::int64_t first_record = 0;
    friend bool operator==(const Part&, const Part&) = default;
};

// The cards in parts, found in one pass of the merging rule: part k begins at the first
// record to begin at or after card k * cards_per_part (a chain of continuations merges in
// pairs, so where a record begins depends on every card before it). At least one part.
std::vector<Part> parts_of(const OrderedSource& source);

// How much of a file is written between two writebacks begun along the way.
inline constexpr std::uint64_t writeback_step = 2 * 1024 * 1024;

// Writes the working copy whole and the target's records from offset 0, and returns
// what the conversion counted. The parts are found (parts_of) by the first part's job
// while the working copy is being written: a pass over every card, worth doing beside
// other work. The target's bytes are handed to the disk along the way
// (File::start_writeback), so that its last sync finds little left to do; neither file
// is synced here. `between_blocks` is called before each block is written and may throw
// to stop the writing; `wrote` after it, with the block's size, from the thread that wrote
// it. The failure thrown is that of the earliest card in date order (the working copy's
// before any card's).
RunSummary write_working_copy_and_target(const OrderedSource& source,
                                         const std::string& source_name, File& work, File& target,
                                         const std::function<void()>& between_blocks,
                                         const std::function<void(std::uint64_t)>& wrote);

}  // namespace kqv
