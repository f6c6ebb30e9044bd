#include "conversion/parallel_writing.h"

#include <algorithm>
#include <mutex>

#include "conversion/convert_card.h"
#include "failures/errors.h"

namespace kqv {
namespace {

// Files are written in blocks of this size: one system call per card would dominate.
constexpr std::size_t write_block_size = 256 * 1024;

// Bytes handed to a file a block at a time, in sequence from offset `start`, by way of
// `block` (a buffer lent for the while). With `writeback`, what was written is handed to
// the disk every writeback_step and at the end.
class BlockWriter {
  public:
    BlockWriter(File& file, std::uint64_t start, std::vector<char>& block,
                const std::function<void()>& between_blocks,
                const std::function<void(std::uint64_t)>& wrote, bool writeback)
        : file_(file),
          block_(block),
          between_blocks_(between_blocks),
          wrote_(wrote),
          written_(start),
          not_yet_handed_(start),
          writeback_(writeback) {
        block_.clear();
        block_.reserve(write_block_size);
    }
    void add(std::span<const char> bytes) {
        block_.insert(block_.end(), bytes.begin(), bytes.end());
        if (block_.size() >= write_block_size)
            flush();
    }
    // Writes what is left and hands the rest to the disk.
    void finish() {
        flush();
        hand_to_disk(0);
    }

  private:
    void flush() {
        if (block_.empty())
            return;
        between_blocks_();
        file_.write_at(written_, block_);
        written_ += block_.size();
        wrote_(block_.size());
        block_.clear();
        hand_to_disk(writeback_step);
    }
    void hand_to_disk(std::uint64_t at_least) {
        const std::uint64_t length = written_ - not_yet_handed_;
        if (!writeback_ || length == 0 || length < at_least)
            return;
        file_.start_writeback(not_yet_handed_, length);
        not_yet_handed_ = written_;
    }

    File& file_;
    std::vector<char>& block_;
    const std::function<void()>& between_blocks_;
    const std::function<void(std::uint64_t)>& wrote_;
    std::uint64_t written_;
    std::uint64_t not_yet_handed_;
    bool writeback_;
};

// How many parts the cards are cut into: one for each cards_per_part, at least one.
std::int64_t part_count(const OrderedSource& source) {
    return std::max<std::int64_t>(1, (source.count() + cards_per_part - 1) / cards_per_part);
}

}  // namespace

std::vector<Part> parts_of(const OrderedSource& source) {
    const std::int64_t count = source.count();
    if (part_count(source) == 1)
        return {Part{0, count, 0}};
    std::vector<Part> parts;
    Part part;
    std::int64_t next_cut = cards_per_part;
    std::int64_t records = 0;
    try {
        for (std::int64_t p = 0; p < count;) {
            if (p >= next_cut) {
                part.end = p;
                parts.push_back(part);
                part = Part{.first = p, .first_record = records};
                next_cut += cards_per_part;
            }
            const bool merged =
                p + 1 < count && is_continuation(source.view(p), source.view(p + 1));
            p += merged ? 2 : 1;
            ++records;
        }
    } catch (const Error&) {
        return {Part{0, count, 0}};  // a card whose scores cannot be read: its conversion says so
    }
    part.end = count;
    parts.push_back(part);
    return parts;
}

RunSummary write_working_copy_and_target(const OrderedSource& source,
                                         const std::string& source_name, File& work, File& target,
                                         const std::function<void()>& between_blocks,
                                         const std::function<void(std::uint64_t)>& wrote) {
    std::vector<Job> jobs;
    jobs.emplace_back(
        [&](const std::function<void()>& job_between_blocks, std::vector<char>& block) {
            BlockWriter writer(work, 0, block, job_between_blocks, wrote, false);
            for (std::int64_t p = 0; p < source.count(); ++p)
                writer.add(source.card(p));
            writer.finish();
            return RunSummary{};
        });
    // The parts are found by the first part's job, while the working copy is written.
    std::vector<Part> parts;
    std::once_flag parts_found;
    for (std::int64_t k = 0; k < part_count(source); ++k) {
        jobs.emplace_back([&, k](const std::function<void()>& job_between_blocks,
                                 std::vector<char>& block) {
            std::call_once(parts_found, [&] { parts = parts_of(source); });
            if (static_cast<std::size_t>(k) >= parts.size())
                return RunSummary{};  // the last cards merged across the cut
            const Part& part = parts[static_cast<std::size_t>(k)];
            BlockWriter writer(target, static_cast<std::uint64_t>(part.first_record) * Card4::size,
                               block, job_between_blocks, wrote, true);
            const RunSummary summary =
                convert_source(source, source_name, part.first, part.end,
                               [&](const Card4& card4) { writer.add(card4.image()); });
            writer.finish();
            return summary;
        });
    }
    return do_jobs(jobs, is_large(source.count()) ? most_threads : 1, between_blocks);
}

}  // namespace kqv
