/*
 * Runs a list of jobs on the calling thread and some helpers, all drawing job indexes from one
 * rising counter. Each job leaves its summary or its exception in a slot of its own, and the slots
 * are read in job order once the helpers are joined. A shared mark of the earliest failed job
 * stops the work that comes after it.
 */
#include "conversion/job_runner.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

namespace kqv {
namespace {

// Thrown between blocks of a job once an earlier job has failed: the earliest job's
// failure is the one met first when the jobs are done one after another.
struct JobAbandoned {};

}  // namespace

RunSummary do_jobs(const std::vector<Job>& jobs, unsigned threads,
                   const std::function<void()>& between_blocks) {
    struct Outcome {
        RunSummary summary;
        std::exception_ptr failure;
    };
    std::vector<Outcome> outcomes(jobs.size());
    std::atomic<std::size_t> next_job = 0;
    std::atomic<std::size_t> earliest_failed = jobs.size();
    const auto take_jobs = [&] {
        std::vector<char> block;
        // Indexes go out in rising order, so every job before a failed one has already been taken
        // and is left to run; only later ones are dropped.
        for (std::size_t i = next_job++; i < jobs.size() && i < earliest_failed; i = next_job++) {
            const std::function<void()> job_between_blocks = [&, i] {
                if (earliest_failed < i)
                    throw JobAbandoned();
                between_blocks();
            };
            try {
                outcomes[i].summary = jobs[i](job_between_blocks, block);
            } catch (...) {
                outcomes[i].failure = std::current_exception();
                std::size_t earliest = earliest_failed;
                // The mark only goes down, and a failed exchange reloads `earliest`: if jobs 5 and
                // 2 fail together, it ends at 2 whichever stores first.
                while (i < earliest && !earliest_failed.compare_exchange_weak(earliest, i)) {
                }
            }
        }
    };

    const unsigned processors = std::max(1U, std::thread::hardware_concurrency());
    // The caller works too, hence each minus one: 4 threads, 8 processors and 3 jobs give min(3,
    // 2) = 2 helpers.
    const std::size_t helper_count =
        std::min<std::size_t>(std::min(processors, std::max(threads, 1U)) - 1, jobs.size() - 1);
    std::vector<std::thread> helpers;
    for (std::size_t h = 0; h < helper_count; ++h) {
        try {
            helpers.emplace_back(take_jobs);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: those there are do it all
        }
    }
    take_jobs();
    for (std::thread& helper : helpers)
        helper.join();

    RunSummary summary;
    for (const Outcome& outcome : outcomes) {
        // A JobAbandoned is stored only when a lower slot holds a failure, so it is never the one
        // thrown here.
        if (outcome.failure)
            std::rethrow_exception(outcome.failure);
        summary.cards_read += outcome.summary.cards_read;
        summary.continuations_merged += outcome.summary.continuations_merged;
        summary.records_written += outcome.summary.records_written;
    }
    return summary;
}

void at_once(bool together, const std::function<void()>& own, const std::function<void()>& other) {
    const auto job = [](const std::function<void()>& work) {
        return Job([&work](const std::function<void()>&, std::vector<char>&) {
            work();
            return RunSummary{};
        });
    };
    // On one thread, a failure of `own` sets the mark to 0, so `other`, at index 1, is not
    // started.
    do_jobs({job(own), job(other)}, together ? 2 : 1, [] {});
}

}  // namespace kqv
