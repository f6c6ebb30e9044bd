/*
 * Gives access to fixed-length records by number, through two blocks of bytes read ahead and one
 * run of consecutive records waiting to be written. The two sides never hold data at once: write()
 * drops the read blocks, and a read() that finds no block flushes the waiting run before it loads
 * one. A record found in a block is therefore never older than a write made through the same
 * object. Whatever still waits goes out in close(), or in the destructor, which swallows the
 * failure.
 */
#include "records/record_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "failures/errors.h"
#include "system/file_ops.h"

namespace kqv {
namespace {

// Also the amount of waiting bytes at which write() flushes.
constexpr std::size_t long_block_size = 64 * 1024;
constexpr std::size_t short_block_size = 4 * 1024;

[[noreturn]] void fail(FailureKind kind, const std::string& path, std::int64_t record) {
    throw FileError(Failure{.kind = kind, .file = path, .card = record});
}

}  // namespace

RecordFile::RecordFile(const std::string& path, std::size_t record_length) {
    open(path, record_length);
}

RecordFile::~RecordFile() {
    if (is_open()) {
        try {
            flush_pending();
        } catch (const std::exception&) {
            // The owner is already unwinding from a failure of its own.
        }
    }
}

void RecordFile::open(const std::string& path, std::size_t record_length) {
    if (is_open()) {
        throw FileError(Failure{
            .kind = FailureKind::record_file_already_open, .file = path, .other_file = path_});
    }
    // A length of zero would also let an emptied block pass the hit test in read().
    if (record_length == 0) {
        throw FileError(Failure{.kind = FailureKind::record_length_zero, .file = path});
    }
    file_ = File::open_or_create(path);
    path_ = path;
    record_length_ = record_length;
    drop_read_blocks();
    pending_.clear();
}

void RecordFile::drop_read_blocks() {
    for (ReadBlock& block : read_blocks_) {
        // The offset may stay as it is: records are at least one byte long, so a block without
        // bytes can't contain one.
        block.bytes.clear();
    }
    end_of_last_block_ = 0;
}

void RecordFile::require_open() const {
    if (!is_open()) {
        throw FileError(Failure{.kind = FailureKind::record_file_not_open,
                                .file = path_.empty() ? std::string("(no file)") : path_});
    }
}

std::uint64_t RecordFile::offset_of(std::int64_t number) const {
    if (number < 1) {
        fail(FailureKind::record_number_bad, path_, number);
    }
    // With 450-byte records, record 3 lies at (3 - 1) * 450 = 900.
    return static_cast<std::uint64_t>(number - 1) * record_length_;
}

void RecordFile::flush_pending() {
    if (pending_.empty())
        return;
    // The bytes leave pending_ before the write, so a write_at that throws isn't repeated by a
    // later flush or by the destructor.
    std::vector<char> bytes = std::move(pending_);
    pending_.clear();
    file_.write_at(pending_offset_, bytes);
}

void RecordFile::read(std::int64_t number, std::span<char> image) {
    require_open();
    const std::uint64_t offset = offset_of(number);
    if (image.size() != record_length_) {
        fail(FailureKind::record_image_size, path_, number);
    }
    const ReadBlock* block = nullptr;
    for (const ReadBlock& candidate : read_blocks_) {
        // A hit needs the whole record inside one block; a record that only begins in it is loaded
        // anew.
        if (offset >= candidate.offset &&
            offset + record_length_ <= candidate.offset + candidate.bytes.size()) {
            block = &candidate;
        }
    }
    if (block == nullptr) {
        flush_pending();
        // A read that goes on where the last block ended loads a long block ahead; a
        // jump loads a short one, enough for the few cards of one day that the date
        // order reads together. The older of the two blocks makes room, so that the
        // run's look-ahead (a card, then the one before it) never reads a record twice.
        ReadBlock& loaded = read_blocks_[next_block_];
        next_block_ = 1 - next_block_;
        const bool in_sequence = offset == 0 || offset == end_of_last_block_;
        const std::size_t wanted =
            std::max(in_sequence ? long_block_size : short_block_size, record_length_);
        loaded.bytes.resize(wanted);
        loaded.offset = offset;
        std::size_t got = 0;
        try {
            got = file_.read_at(offset, loaded.bytes);
        } catch (...) {
            // The block already has its new offset and full size here; left so, its filler bytes
            // would pass for records in the next read().
            loaded.bytes.clear();
            throw;
        }
        // Cut to what the file gave, so that the hit test never reaches past its end.
        loaded.bytes.resize(got);
        end_of_last_block_ = offset + got;
        // With 100-byte records in a 250-byte file, record 3 gets 50 bytes and is reported as cut
        // short; a record of which no byte exists is past the end.
        if (got < record_length_) {
            if (got == 0)
                fail(FailureKind::record_past_end, path_, number);
            throw FileError(Failure{.kind = FailureKind::record_cut_short,
                                    .file = path_,
                                    .card = number,
                                    .count = static_cast<std::int64_t>(got),
                                    .limit = static_cast<std::int64_t>(record_length_)});
        }
        block = &loaded;
    }
    const auto from = block->bytes.begin() + static_cast<std::ptrdiff_t>(offset - block->offset);
    std::copy_n(from, record_length_, image.begin());
}

void RecordFile::write(std::int64_t number, std::span<const char> image) {
    require_open();
    const std::uint64_t offset = offset_of(number);
    if (image.size() != record_length_) {
        fail(FailureKind::record_image_size, path_, number);
    }
    drop_read_blocks();
    // With 100-byte records, 3 and 4 waiting cover bytes 200 to 399. Record 5 at 400 joins them;
    // record 7, or record 4 once more, first sends them out, which keeps the writes in the order
    // of the calls.
    if (!pending_.empty() && offset != pending_offset_ + pending_.size()) {
        flush_pending();
    }
    if (pending_.empty()) {
        pending_offset_ = offset;
    }
    pending_.insert(pending_.end(), image.begin(), image.end());
    if (pending_.size() >= long_block_size) {
        flush_pending();
    }
}

void RecordFile::close() {
    if (!is_open())
        return;
    // File and bytes move into locals first, so a failure below leaves nothing waiting in the
    // object.
    File file = std::move(file_);
    drop_read_blocks();
    std::vector<char> bytes = std::move(pending_);
    pending_.clear();
    if (!bytes.empty())
        file.write_at(pending_offset_, bytes);
    file.close();
}

// Goes by the length of the file alone, so records still waiting in a RecordFile aren't counted.
// 1125 bytes of 450-byte records give 2.5.
double record_count(const std::string& path, std::size_t record_length) {
    return static_cast<double>(file_length(path)) / static_cast<double>(record_length);
}

}  // namespace kqv
