#include "records/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "records/errors.h"

namespace kqv {
namespace {

constexpr std::size_t block_size = 64 * 1024;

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
        ::close(descriptor_);
    }
}

void RecordFile::open(const std::string& path, std::size_t record_length) {
    if (is_open()) {
        throw FileError(path, "open", "a record file is already open on " + path_);
    }
    if (record_length == 0) {
        throw FileError(path, "open", "record length 0");
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw FileError(path, "cannot open or create for reading and writing", errno);
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        throw FileError(path, "cannot open as a record file", error ? error : EINVAL);
    }
    descriptor_ = fd;
    path_ = path;
    record_length_ = record_length;
    read_block_.clear();
    pending_.clear();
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
    std::size_t done = 0;
    while (done < pending_.size()) {
        ssize_t n = ::pwrite(descriptor_, pending_.data() + done, pending_.size() - done,
                             static_cast<off_t>(pending_offset_ + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int error = errno;
            pending_.clear();
            throw FileError(path_, "write", error);
        }
        done += static_cast<std::size_t>(n);
    }
    pending_.clear();
}

void RecordFile::read(std::int64_t number, std::span<char> image) {
    require_open("read");
    const std::uint64_t offset = offset_of(number, "read");
    if (image.size() != record_length_) {
        throw FileError(path_, "read " + record_text(number),
                        "image size differs from record length");
    }
    const bool cached = offset >= read_block_offset_ &&
                        offset + record_length_ <= read_block_offset_ + read_block_.size();
    if (!cached) {
        flush_pending();
        // A read that follows the previous one loads a block ahead; a jump loads just
        // the record, so that reading in another order costs no more than the record.
        const bool in_sequence = offset == 0 || offset == next_in_sequence_;
        read_block_.resize(in_sequence ? std::max(block_size, record_length_) : record_length_);
        std::size_t got = 0;
        while (got < read_block_.size()) {
            ssize_t n = ::pread(descriptor_, read_block_.data() + got, read_block_.size() - got,
                                static_cast<off_t>(offset + got));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                int error = errno;
                read_block_.clear();
                throw FileError(path_, "read " + record_text(number), error);
            }
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        read_block_.resize(got);
        read_block_offset_ = offset;
        if (got < record_length_) {
            throw FileError(path_, "read " + record_text(number),
                            got == 0 ? "the record lies past the end of the file"
                                     : "the record is cut short by the end of the file (" +
                                           std::to_string(got) + " of " +
                                           std::to_string(record_length_) + " bytes)");
        }
    }
    next_in_sequence_ = offset + record_length_;
    const auto from =
        read_block_.begin() + static_cast<std::ptrdiff_t>(offset - read_block_offset_);
    std::copy_n(from, record_length_, image.begin());
}

void RecordFile::write(std::int64_t number, std::span<const char> image) {
    require_open("write");
    const std::uint64_t offset = offset_of(number, "write");
    if (image.size() != record_length_) {
        throw FileError(path_, "write " + record_text(number),
                        "image size differs from record length");
    }
    read_block_.clear();
    if (!pending_.empty() && offset != pending_offset_ + pending_.size()) {
        flush_pending();
    }
    if (pending_.empty()) {
        pending_offset_ = offset;
    }
    pending_.insert(pending_.end(), image.begin(), image.end());
    if (pending_.size() >= block_size) {
        flush_pending();
    }
}

void RecordFile::close() {
    if (!is_open())
        return;
    int fd = descriptor_;
    try {
        flush_pending();
    } catch (...) {
        descriptor_ = -1;
        ::close(fd);
        throw;
    }
    descriptor_ = -1;
    read_block_.clear();
    if (::close(fd) != 0) {
        throw FileError(path_, "close", errno);
    }
}

std::uint64_t file_length(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw FileError(path, "cannot read the file's length", errno);
    }
    if (S_ISDIR(info.st_mode)) {
        throw FileError(path, "cannot read the file's length", EISDIR);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

double record_count(const std::string& path, std::size_t record_length) {
    return static_cast<double>(file_length(path)) / static_cast<double>(record_length);
}

}  // namespace kqv
