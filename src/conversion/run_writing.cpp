#include "conversion/run_writing.h"

#include <vector>

namespace kqv {
namespace {

// Files are written in blocks of this size: one system call per card would dominate, and
// a block this small stays in the processor's cache between uses.
constexpr std::size_t write_block_size = 1024 * 1024;

// How much of the target is written between two writebacks begun along the way.
constexpr std::uint64_t writeback_step = 2 * 1024 * 1024;

// Bytes handed to a file in sequence from offset 0, a block at a time, by way of `block`.
// With `writeback`, what was written is handed to the disk every writeback_step and at
// the end, so that the disk writes while the run converts and the sync that follows
// finds little left to do.
class BlockWriter {
  public:
    BlockWriter(File& file, std::vector<char>& block, const std::function<void()>& between_blocks,
                const std::function<void(std::uint64_t)>& wrote, bool writeback)
        : file_(file),
          block_(block),
          between_blocks_(between_blocks),
          wrote_(wrote),
          writeback_(writeback) {
        block_.clear();
    }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    void add(std::span<const char> bytes) {
        if (block_.size() + bytes.size() > write_block_size)
            flush();
        block_.insert(block_.end(), bytes.begin(), bytes.end());
    }
    // Writes what is left and hands it to the disk.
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
        const std::uint64_t length = written_ - handed_;
        if (!writeback_ || length == 0 || length < at_least)
            return;
        file_.start_writeback(handed_, length);
        handed_ = written_;
    }

    File& file_;
    std::vector<char>& block_;
    const std::function<void()>& between_blocks_;
    const std::function<void(std::uint64_t)>& wrote_;
    bool writeback_;
    std::uint64_t written_ = 0;
    std::uint64_t handed_ = 0;
};

}  // namespace

RunSummary write_working_copy_and_target(const OrderedSource& source,
                                         const std::string& source_name, File& work, File& target,
                                         const std::function<void()>& between_blocks,
                                         const std::function<void(std::uint64_t)>& wrote) {
    std::vector<char> block;
    block.reserve(write_block_size);
    // The working copy is never synced: it goes once the target is on the disk.
    BlockWriter working_copy(work, block, between_blocks, wrote, false);
    for (std::int64_t p = 0; p < source.count(); ++p)
        working_copy.add(source.card(p));
    working_copy.finish();

    BlockWriter records(target, block, between_blocks, wrote, true);
    const RunSummary summary =
        convert_source(source, source_name, 0, source.count(),
                       [&](const Card4& card4) { records.add(card4.image()); });
    records.finish();
    return summary;
}

}  // namespace kqv
