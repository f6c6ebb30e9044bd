// What a run, a check or a conversion in memory counted.
#pragma once

#include <cstdint>

namespace kqv {

struct RunSummary {
    std::int64_t cards_read = 0;
    std::int64_t continuations_merged = 0;
    std::int64_t records_written = 0;
    // The bytes after the last whole card, left out when only whole cards were asked for.
    std::int64_t left_out_bytes = 0;
    // An interrupt that came after the target was in place: the run stands, and the
    // caller ends the process as the interrupt asks once it has reported the run.
    int interrupted_after = 0;
};

}  // namespace kqv
