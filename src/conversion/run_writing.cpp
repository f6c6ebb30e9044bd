#include "conversion/run_writing.h"

#include <algorithm>
#include <vector>

namespace kqv {
namespace {

// Files are written in blocks of about this size: one system call per card would
// dominate, and a block this small stays in the processor's cache while it is filled and
// its cards are converted.
constexpr std::size_t write_block_size = 1024 * 1024;
constexpr std::int64_t cards_a_block = write_block_size / Card3::size;

// How far ahead of the copying into a block the cards are fetched into the cache.
constexpr std::int64_t cards_ahead = 4;
constexpr std::size_t cache_line = 64;

// How much of the target is written between two writebacks begun along the way.
constexpr std::uint64_t writeback_step = 2 * 1024 * 1024;

// The target's records handed to its file in sequence from offset 0, a block at a time.
// What was written is handed to the disk every writeback_step and at the end, so that the
// disk writes while the run converts and the sync that follows finds little left to do.
class RecordWriter {
  public:
    RecordWriter(File& file, const std::function<void()>& between_blocks,
                 const std::function<void(std::uint64_t)>& wrote)
        : file_(file), between_blocks_(between_blocks), wrote_(wrote) {
        block_.reserve(write_block_size);
    }
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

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
        if (length == 0 || length < at_least)
            return;
        file_.start_writeback(handed_, length);
        handed_ = written_;
    }

    File& file_;
    const std::function<void()>& between_blocks_;
    const std::function<void(std::uint64_t)>& wrote_;
    std::vector<char> block_;
    std::uint64_t written_ = 0;
    std::uint64_t handed_ = 0;
};

}  // namespace

RunSummary write_working_copy_and_target(const OrderedSource& source,
                                         const std::string& source_name, File& work, File& target,
                                         const std::function<void()>& between_blocks,
                                         const std::function<void(std::uint64_t)>& wrote) {
    RecordWriter records(target, between_blocks, wrote);
    RunSummary summary{.cards_read = source.count()};
    // A block of cards in date order: what the working copy gets next, and where those
    // cards are converted from while they are still in the processor's cache.
    std::vector<char> cards;
    cards.reserve(cards_a_block * Card3::size);
    std::uint64_t copied = 0;
    std::int64_t next = 0;  // where the next record begins
    for (std::int64_t first = 0; first < source.count(); first += cards_a_block) {
        const std::int64_t end = std::min(source.count(), first + cards_a_block);
        cards.clear();
        for (std::int64_t p = first; p < end; ++p) {
            // The cards lie anywhere in the source: each is asked of memory a few cards
            // before it is copied, so that the copying seldom waits for it.
            if (p + cards_ahead < source.count()) {
                const std::string_view ahead = source.card(p + cards_ahead);
                for (std::size_t at = 0; at < ahead.size(); at += cache_line)
                    __builtin_prefetch(ahead.data() + at);
            }
            const std::string_view card = source.card(p);
            cards.insert(cards.end(), card.begin(), card.end());
        }
        between_blocks();
        // The working copy is never synced: it goes once the target is on the disk.
        work.write_at(copied, cards);
        copied += cards.size();
        wrote(cards.size());

        // The last card's follower lies in the next block: it is read from the source.
        const auto card_at = [&](std::int64_t p) {
            if (p >= first && p < end)
                return Card3View(cards.data() + static_cast<std::size_t>(p - first) * Card3::size);
            return p < source.count() ? source.view(p) : Card3View();
        };
        next = convert_ordered_cards(
            source, source_name, next, end, card_at,
            [&](const Card4& card4) { records.add(card4.image()); }, summary);
    }
    records.finish();
    return summary;
}

}  // namespace kqv
