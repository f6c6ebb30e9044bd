/*
 * Composes failure messages and the value texts quoted in them.
 */
#include "records/errors.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace kqv {

// Turns the errno value into its system text and delegates, so both constructors give one message
// form.
FileError::FileError(const std::string& path, const std::string& what_failed, int error_number)
    : FileError(path, what_failed, std::string(std::strerror(error_number))) {}

FileError::FileError(const std::string& path, const std::string& what_failed,
                     const std::string& why)
    : Error("'" + path + "': " + what_failed + ": " + why), path_(path) {}

std::string shown_text(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        // char may be signed; without the cast byte 0x81 could turn negative and index outside
        // hex.
        const auto byte = static_cast<unsigned char>(c);
        // Escaping the backslash too means that \x in the result always starts an escape: byte
        // 0x81 becomes \x81, a quote \x27.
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
