// UTF-8 and UTF-16, by the system's own conversions.
#include "text.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace kqv::ui::win32 {

std::wstring to_wide(std::string_view text) {
    // The system call takes a length of zero as an error, so an empty text is answered before it.
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // This first call only measures, in UTF-16 units: the three bytes of "あ" give 1, a four-byte
    // character gives 2. With the length passed, the text needs no closing NUL and none is
    // counted.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
    return wide;
}

std::string to_utf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // Measured in bytes here: "あ", one unit, gives 3, and a surrogate pair gives 4.
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

}  // namespace kqv::ui::win32
