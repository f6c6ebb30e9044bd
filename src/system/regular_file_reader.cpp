/*
 * Reads a regular file front to back against the length taken at opening, and reports any mismatch
 * between that length and the bytes as a FileError. The constructor checks what stands at the
 * path, opens it and takes the size. Each read then fills its whole span or throws, and
 * expect_end, called last, confirms that the length was used up and nothing follows.
 */
#include "system/regular_file_reader.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "failures/errors.h"

namespace kqv {
namespace {

namespace fs = std::filesystem;

// A failure of the reading that only this reader knows of, in its own (English) words.
[[noreturn]] void fail_reading(const std::string& path, std::string why) {
    throw FileError(Failure{.kind = FailureKind::file_operation,
                            .file = path,
                            .text = "read",
                            .reason_text = std::move(why)});
}

// What stands at `path` (links followed), looked at without opening it.
void require_regular_file(const std::string& path) {
    std::error_code error;
    // The error_code overload does not throw on a failed lookup, and the u8string makes the path's
    // bytes count as UTF-8 on every platform.
    const fs::file_status status =
        fs::status(fs::path(std::u8string(path.begin(), path.end())), error);
    FileProblem problem = FileProblem::not_regular;
    switch (status.type()) {
        case fs::file_type::regular:
            return;
        case fs::file_type::directory:
            problem = FileProblem::is_folder;
            break;
        case fs::file_type::fifo:
            problem = FileProblem::is_pipe;
            break;
        case fs::file_type::character:
        case fs::file_type::block:
            problem = FileProblem::is_device;
            break;
        case fs::file_type::socket:
            problem = FileProblem::is_socket;
            break;
        default:
            // A failed lookup is reported with the system's own error; an unlisted type without
            // one stays not_regular.
            if (error)
                throw FileError(FailureKind::file_open_to_read, path, error);
            break;
    }
    throw FileError(FailureKind::file_open_to_read, path, problem);
}

File open_regular_file(const std::string& path) {
    // The check comes first because merely opening a pipe can block until a writer appears.
    require_regular_file(path);
    return File::open_for_reading(path);
}

}  // namespace

// length_ is computed from file_, so the class must declare file_ before it.
RegularFileReader::RegularFileReader(const std::string& path)
    : file_(open_regular_file(path)), length_(file_.size()) {}

void RegularFileReader::read(std::span<char> bytes) {
    // Comparing with what is left avoids a sum that could overflow: at byte 8 of 10, a span of 3
    // exceeds the remaining 2 and fails.
    if (bytes.size() > length_ - position_) {
        fail_reading(path(), "reading " + std::to_string(bytes.size()) + " bytes at byte " +
                                 std::to_string(position_) +
                                 " would go past the file's length of " + std::to_string(length_) +
                                 " bytes");
    }
    const std::size_t got = file_.read_at(position_, bytes);
    if (got < bytes.size()) {
        fail_reading(path(),
                     "the file ended at byte " + std::to_string(position_ + got) + ", before the " +
                         std::to_string(length_) +
                         " bytes it held when it was opened (it changed while it was read)");
    }
    // Reached only after a full read, so a failed one leaves the position unchanged.
    position_ += got;
}

void RegularFileReader::expect_end() {
    if (position_ != length_) {
        fail_reading(path(), "stopped at byte " + std::to_string(position_) + " of " +
                                 std::to_string(length_));
    }
    char extra = 0;
    // Probes one byte past the length; a file whose size is given as 0 but which has content is
    // caught here.
    if (file_.read_at(position_, std::span<char>(&extra, 1)) > 0) {
        fail_reading(path(),
                     "the file holds more than the " + std::to_string(length_) +
                         " bytes its length gives (it grew while it was read, or its length "
                         "is not a true one, as for the entries under /proc)");
    }
}

}  // namespace kqv
