// Files of fixed-length records without header: record n (from 1) lies at byte
// (n - 1) * L. Every failure is a FileError naming the file, the operation and why.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "system/file_ops.h"

namespace kqv {

class RecordFile {
  public:
    RecordFile() = default;
    // Opens at once; see open().
    RecordFile(const std::string& path, std::size_t record_length);
    ~RecordFile();  // closes quietly; call close() to learn of a failure

    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // Opens the file for reading and writing with records of `record_length` bytes.
    // A missing file is created empty; an existing one is never truncated.
    void open(const std::string& path, std::size_t record_length);

    // Fills `image` (exactly one record long) with record `number`. A record number
    // below 1, or a record lying wholly or partly past the end of the file, fails.
    void read(std::int64_t number, std::span<char> image);

    // Puts `image` (exactly one record long) at record `number`; writing the record
    // after the last one extends the file.
    void write(std::int64_t number, std::span<const char> image);

    // Writes out what was written and releases the file.
    void close();

    bool is_open() const { return file_.is_open(); }
    const std::string& path() const { return path_; }
    std::size_t record_length() const { return record_length_; }

  private:
    std::uint64_t offset_of(std::int64_t number) const;
    void flush_pending();
    void require_open() const;

    File file_;
    std::string path_;
    std::size_t record_length_ = 0;

    void drop_read_blocks();

    // Records are read and written a block at a time when callers go through a file in
    // record order: one system call per 450-byte record would dominate a run.
    struct ReadBlock {
        std::uint64_t offset = 0;
        std::vector<char> bytes;
    };
    std::array<ReadBlock, 2> read_blocks_;
    std::size_t next_block_ = 0;  // the slot the next load replaces
    std::uint64_t end_of_last_block_ = 0;
    std::vector<char> pending_;  // consecutive records not yet written
    std::uint64_t pending_offset_ = 0;
};

// file_length / record_length as a real quotient: whole exactly when the file holds
// only whole records.
double record_count(const std::string& path, std::size_t record_length);

}  // namespace kqv
