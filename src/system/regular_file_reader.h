// A file read once from start to end for showing its records: only a regular file is
// accepted, what stands at the path is looked at before anything is opened, and every
// read is checked against the length the opened file had, so a file that changes, or
// whose length says nothing (as under /proc), is refused rather than shown half-read.
// Built on the file layer (file_ops.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "system/file_ops.h"

namespace kqv {

class RegularFileReader {
  public:
    // Opens `path` for reading. Throws FileError when nothing stands there, or when it
    // is not a regular file (a directory, FIFO, device or socket), which is found out
    // before the file is opened; the opening never waits for a writer or a device.
    explicit RegularFileReader(const std::string& path);

    const std::string& path() const { return file_.path(); }
    std::uint64_t length() const { return length_; }

    // Fills `bytes` with the next bytes of the file. Throws FileError when the file ends
    // sooner, or when this would go past length().
    void read(std::span<char> bytes);

    // Throws FileError unless the reading stands at length() and the file ends there.
    void expect_end();

    // Back to the first byte, to read the file once more.
    void rewind() { position_ = 0; }

  private:
    File file_;
    std::uint64_t length_ = 0;
    std::uint64_t position_ = 0;
};

}  // namespace kqv
