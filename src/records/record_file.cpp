#include "records/record_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "records/errors.h"
#include "records/file_ops.h"

namespace kqv {
namespace {

constexpr std::size_t long_block_size = 64 * 1024;
constexpr std::size_t short_block_size = 4 * 1024;

std::string record_text(std::int64_t number) {
    return "record " + std::to_string(number);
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
        throw FileError(path, "open", "a record file is already open on " + path_);
    }
    if (record_length == 0) {
        throw FileError(path, "open", "record length 0");
    }
    file_ = File::open_or_create(path);
    path_ = path;
    record_length_ = record_length;
    drop_read_blocks();
    pending_.clear();
}

void RecordFile::drop_read_blocks() {
    for (ReadBlock& block : read_blocks_) {
        block.bytes.clear();
    }
    end_of_last_block_ = 0;
}

void RecordFile::require_open(const char* operation) const {
    if (!is_open()) {
        throw FileError(path_.empty() ? std::string("(no file)") : path_, operation,
                        "the record file is not open");
    }
}

std::uint64_t RecordFile::offset_of(std::int64_t number, const char* operation) const {
    if (number < 1) {
        throw FileError(path_, std::string(operation) + " " + record_text(number),
                        "bad record number (records are numbered from 1)");
    }
    return static_cast<std::uint64_t>(number - 1) * record_length_;
}

void RecordFile::flush_pending() {
    if (pending_.empty())
        return;
    std::vector<char> bytes = std::move(pending_);
    pending_.clear();
    file_.write_at(pending_offset_, bytes);
}

void RecordFile::read(std::int64_t number, std::span<char> image) {
    require_open("read");
    const std::uint64_t offset = offset_of(number, "read");
    if (image.size() != record_length_) {
        throw FileError(path_, "read " + record_text(number),
                        "image size differs from record length");
    }
    const ReadBlock* block = nullptr;
    for (const ReadBlock& candidate : read_blocks_) {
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
            loaded.bytes.clear();
            throw;
        }
        loaded.bytes.resize(got);
        end_of_last_block_ = offset + got;
        if (got < record_length_) {
            throw FileError(path_, "read " + record_text(number),
                            got == 0 ? "the record lies past the end of the file"
                                     : "the record is cut short by the end of the file (" +
                                           std::to_string(got) + " of " +
                                           std::to_string(record_length_) + " bytes)");
        }
        block = &loaded;
    }
    const auto from = block->bytes.begin() + static_cast<std::ptrdiff_t>(offset - block->offset);
    std::copy_n(from, record_length_, image.begin());
}

void RecordFile::write(std::int64_t number, std::span<const char> image) {
    require_open("write");
    const std::uint64_t offset = offset_of(number, "write");
    if (image.size() != record_length_) {
        throw FileError(path_, "write " + record_text(number),
                        "image size differs from record length");
    }
    drop_read_blocks();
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
    File file = std::move(file_);
    drop_read_blocks();
    std::vector<char> bytes = std::move(pending_);
    pending_.clear();
    if (!bytes.empty())
        file.write_at(pending_offset_, bytes);
    file.close();
}

double record_count(const std::string& path, std::size_t record_length) {
    return static_cast<double>(file_length(path)) / static_cast<double>(record_length);
}

}  // namespace kqv
