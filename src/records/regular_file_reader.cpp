/*
 * Reads a regular file from front to back in exact amounts and holds it to the length it had when
 * it was opened. The constructor settles what the path is, opens it and takes the length; each
 * read() then either fills its whole span and moves the position on, or throws. expect_end()
 * belongs after the last read, to confirm that the position and the file end together.
 */
#include "records/regular_file_reader.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "records/errors.h"

namespace kqv {
namespace {

namespace fs = std::filesystem;

// What stands at `path` (links followed), looked at without opening it.
void require_regular_file(const std::string& path) {
    // With an error_code, status() reports a failed look without throwing; its type then lands in
    // the default case below, which passes on the system's message.
    std::error_code error;
    // Through std::u8string the bytes of the path are taken as UTF-8 on every platform, not in the
    // narrow encoding of the system.
    const fs::file_status status =
        fs::status(fs::path(std::u8string(path.begin(), path.end())), error);
    std::string_view kind;
    switch (status.type()) {
        case fs::file_type::regular:
            return;
        case fs::file_type::directory:
            kind = "a directory";
            break;
        case fs::file_type::fifo:
            kind = "a FIFO";
            break;
        case fs::file_type::character:
            kind = "a character device";
            break;
        case fs::file_type::block:
            kind = "a block device";
            break;
        case fs::file_type::socket:
            kind = "a socket";
            break;
        default:
            throw FileError(path, "cannot read",
                            error ? error.message() : std::string("not a regular file"));
    }
    throw FileError(path, "cannot read", std::string(kind) + ", not a regular file of records");
}

File open_regular_file(const std::string& path) {
    // Must come before the open: opening a FIFO for reading can block until a writer appears.
    require_regular_file(path);
    return File::open_for_reading(path);
}

}  // namespace

RegularFileReader::RegularFileReader(const std::string& path)
    : file_(open_regular_file(path)), length_(file_.size()) {}

void RegularFileReader::read(std::span<char> bytes) {
    // Compared with what remains, since a sum of position and size could wrap. At byte 90 of 100,
    // a request for 20 fails because 20 > 10.
    if (bytes.size() > length_ - position_) {
        throw FileError(path(), "read",
                        "reading " + std::to_string(bytes.size()) + " bytes at byte " +
                            std::to_string(position_) + " would go past the file's length of " +
                            std::to_string(length_) + " bytes");
    }
    const std::size_t got = file_.read_at(position_, bytes);
    if (got < bytes.size()) {
        throw FileError(path(), "read",
                        "the file ended at byte " + std::to_string(position_ + got) +
                            ", before the " + std::to_string(length_) +
                            " bytes it held when it was opened (it changed while it was read)");
    }
    // Reached only after a full read, so a failed one leaves the position where it was.
    position_ += got;
}

void RegularFileReader::expect_end() {
    if (position_ != length_) {
        throw FileError(
            path(), "read",
            "stopped at byte " + std::to_string(position_) + " of " + std::to_string(length_));
    }
    char extra = 0;
    if (file_.read_at(position_, std::span<char>(&extra, 1)) > 0) {
        throw FileError(path(), "read",
                        "the file holds more than the " + std::to_string(length_) +
                            " bytes its length gives (it grew while it was read, or its length "
                            "is not a true one, as for the entries under /proc)");
    }
}

}  // namespace kqv
