// Doing a run's pieces of work on more than one thread, with the failure reported that a
// run through the pieces in order would meet first.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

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

// The target is written in parts of about this many cards, shared out among threads:
// parts small enough that a thread on a slower processor takes fewer of them.
inline constexpr std::int64_t cards_per_part = 4096;

// A run of more cards than one part holds is large: it is worth more than one thread.
inline bool is_large(std::int64_t card_count) {
    return card_count > cards_per_part;
}

// At most this many threads do the jobs of a large run, the calling one included.
inline constexpr unsigned most_threads = 4;

// One piece of a run's work, handed the check to make between blocks and the write
// buffer of the thread that does it (each thread keeps one: a new one for each piece
// would cost the system new pages each time).
using Job = std::function<RunSummary(const std::function<void()>& between_blocks,
                                     std::vector<char>& block)>;

// Does the jobs, taken in order by the calling thread and, up to `threads` in all and as
// the machine has processors, by helper threads, and adds up their summaries. Once a job
// has failed, later jobs stop at their next block. Throws the failure of the earliest job
// that failed; whatever happens, the helpers have ended when this returns or throws.
RunSummary do_jobs(const std::vector<Job>& jobs, unsigned threads,
                   const std::function<void()>& between_blocks);

// Runs `other` on a thread of its own while `own` runs on this one, or, when `together`
// is false or no thread can be had, after `own` (and not at all when `own` fails).
// Throws the failure of `own`, else that of `other`, once both have ended.
void at_once(bool together, const std::function<void()>& own, const std::function<void()>& other);

}  // namespace kqv
