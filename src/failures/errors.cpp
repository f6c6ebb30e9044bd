#include "failures/errors.h"

#include <charconv>

#include "messages/messages.h"

namespace kqv {

Error::Error(Failure failure)
    : std::runtime_error(render(failure, Language::english)),
      failure_(std::make_shared<const Failure>(std::move(failure))) {}

Error::Error(const std::string& text)
    : Error(Failure{.kind = FailureKind::unworded, .text = text}) {}

FileError::FileError(FailureKind operation, const std::string& path, std::error_code error)
    : Error(Failure{.kind = operation, .file = path, .system = error}) {}

FileError::FileError(FailureKind operation, const std::string& path, FileProblem problem)
    : Error(Failure{.kind = operation, .file = path, .problem = problem}) {}

std::string shown_text(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\'' && c != '\\') {
            shown.push_back(c);
        } else {
            shown += "\\x";
            shown.push_back(hex[byte >> 4]);
            shown.push_back(hex[byte & 0xF]);
        }
    }
    return shown;
}

std::string shown_number(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

}  // namespace kqv
