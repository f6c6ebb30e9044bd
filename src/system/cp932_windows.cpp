// CP932 decoding through the Windows code page functions: to UTF-16 with code page 932,
// then to UTF-8.
#include "system/win32_support.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "failures/errors.h"
#include "system/cp932.h"

namespace kqv {
namespace {

constexpr UINT cp932 = 932;
constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// Single bytes that begin no CP932 character, though the code page functions give them
// U+0080 and private-use characters: refused as glibc's iconv refuses them, so that a
// file shows alike on every system.
bool begins_nothing(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == 0x80 || byte == 0xA0 || byte >= 0xFD;
}

// The UTF-16 text of `bytes`, or an empty text when some byte is not CP932.
std::wstring strict_utf16(std::string_view bytes) {
    const int length = static_cast<int>(bytes.size());
    const int needed =
        ::MultiByteToWideChar(cp932, MB_ERR_INVALID_CHARS, bytes.data(), length, nullptr, 0);
    if (needed <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(cp932, MB_ERR_INVALID_CHARS, bytes.data(), length, wide.data(), needed);
    return wide;
}

void append_utf8(std::string& out, const std::wstring& wide) {
    const std::optional<std::string> text = winapi::to_utf8_strict(wide);
    if (!text)
        throw Error("cannot decode a Shift-JIS text: error " + std::to_string(::GetLastError()));
    out += *text;
}

}  // namespace

DecodedText cp932_to_utf8(std::string_view bytes) {
    DecodedText result;
    if (bytes.empty())
        return result;
    if (std::none_of(bytes.begin(), bytes.end(), begins_nothing)) {
        const std::wstring whole = strict_utf16(bytes);
        if (!whole.empty()) {
            append_utf8(result.utf8, whole);
            return result;
        }
    }
    // Some sequence is invalid (MB_ERR_INVALID_CHARS refuses the whole text), or may be:
    // decode one character at a time, a U+FFFD for each byte that starts no character.
    std::size_t at = 0;
    while (at < bytes.size()) {
        const bool lead = ::IsDBCSLeadByteEx(cp932, static_cast<BYTE>(bytes[at])) != 0;
        if (lead && at + 1 == bytes.size()) {
            result.had_invalid = true;
            result.utf8 += replacement;
            break;
        }
        const std::size_t width = lead ? 2 : 1;
        const std::wstring wide = !lead && begins_nothing(bytes[at])
                                      ? std::wstring()
                                      : strict_utf16(bytes.substr(at, width));
        if (wide.empty()) {
            result.had_invalid = true;
            result.utf8 += replacement;
            at += 1;
        } else {
            append_utf8(result.utf8, wide);
            at += width;
        }
    }
    return result;
}

}  // namespace kqv
