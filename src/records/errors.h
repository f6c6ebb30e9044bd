// The failures of the record layer. Every failure of the library is a kqv::Error,
// so the two edges (window and batch tool) catch one type and show its message.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace kqv {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A value that does not fit the type it must be stored as.
class OverflowError : public Error {
  public:
    using Error::Error;
};

// A file operation that failed; the message names the file and the reason.
class FileError : public Error {
  public:
    FileError(const std::string& path, const std::string& what_failed, int error_number);
    FileError(const std::string& path, const std::string& what_failed, const std::string& why);

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A raw field text as it may appear in a message: printable ASCII as it is, every other
// byte (and the quote and backslash) as \xNN, so Shift-JIS and control bytes stay legible.
std::string shown_text(std::string_view text);

// A number as it may appear in a message: the shortest text that reads back as it.
std::string shown_number(double value);

}  // namespace kqv
