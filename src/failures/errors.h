// The failures of the library. Every failure is a kqv::Error carrying a Failure (its kind
// and facts as data, failure.h), so the two edges (window and batch tool) catch one type
// and put it into words with the message catalogue (messages.h) in the user's language.
// what() is a technical English text of the kind and its facts (technical_text), for logs
// and for code that knows only std::exception; users read the catalogue's words.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "failures/failure.h"

namespace kqv {

class Error : public std::runtime_error {
  public:
    explicit Error(Failure failure);
    // A failure that the catalogue has no words for: `text` is shown as it is, in every
    // language. Prefer a failure kind.
    explicit Error(const std::string& text);

    const Failure& failure() const { return *failure_; }

  private:
    std::shared_ptr<const Failure> failure_;
};

// A value that does not fit the type it must be stored as.
class OverflowError : public Error {
  public:
    using Error::Error;
};

// A file operation that failed; the failure names the file, the operation and why.
class FileError : public Error {
  public:
    // The operation as a file failure kind (file_open_to_read ... folder_lock) and the
    // reason as the system's error (its code kept as the system gave it) or as what
    // stands at the path.
    FileError(FailureKind operation, const std::string& path, std::error_code error);
    FileError(FailureKind operation, const std::string& path, FileProblem problem);
    explicit FileError(Failure failure) : Error(std::move(failure)) {}

    const std::string& path() const { return failure().file; }
};

// The kind's name as the code spells it ("card_beyond_int16").
std::string_view kind_name(FailureKind kind);

// The failure as one line of English for developers: the kind's name and each fact
// given, "name=value", texts as shown_text shows them; an unworded failure's own text.
std::string technical_text(const Failure& failure);

// A raw field text as it may appear in a message: printable ASCII as it is, every other
// byte (and the quote and backslash) as \xNN, so Shift-JIS and control bytes stay legible.
std::string shown_text(std::string_view text);

// A number as it may appear in a message: the shortest text that reads back as it.
std::string shown_number(double value);

}  // namespace kqv
