// UTF-8 and UTF-16 by the system's own conversions, and the owned handle.
#include "system/win32_support.h"

#include <utility>

namespace kqv::winapi {

// The source gives up its handle before the old one here is closed, so no handle has two owners in
// between.
Handle& Handle::operator=(Handle&& other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

HANDLE Handle::release() noexcept {
    return std::exchange(handle_, nullptr);
}

// The new value is stored first, then the old handle is closed if it was a real one. `handle` must
// not be the one already held, which would be closed and yet kept.
void Handle::reset(HANDLE handle) noexcept {
    const HANDLE old = std::exchange(handle_, handle);
    if (valid(old))
        ::CloseHandle(old);
}

namespace {

// Without the flag that refuses bad input, the system puts U+FFFD in its place.
std::optional<std::wstring> utf16_of(std::string_view text, DWORD flags) {
    // The conversion call fails on a length of 0, so without this an empty text would come back as
    // a failure.
    if (text.empty())
        return std::wstring();
    const int length = static_cast<int>(text.size());
    // The first call only measures, the second writes. The length is passed, so the text needs no
    // terminating null and none is counted in `size`.
    const int size = ::MultiByteToWideChar(CP_UTF8, flags, text.data(), length, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, flags, text.data(), length, wide.data(), size) != size)
        return std::nullopt;
    return wide;
}

std::optional<std::string> utf8_of(std::wstring_view text, DWORD flags) {
    if (text.empty())
        return std::string();
    const int length = static_cast<int>(text.size());
    // For CP_UTF8 the last two arguments must be null, or the call fails.
    const int size =
        ::WideCharToMultiByte(CP_UTF8, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::nullopt;
    std::string narrow(static_cast<std::size_t>(size), '\0');
    if (::WideCharToMultiByte(CP_UTF8, flags, text.data(), length, narrow.data(), size, nullptr,
                              nullptr) != size)
        return std::nullopt;
    return narrow;
}

}  // namespace

std::optional<std::wstring> to_utf16_strict(std::string_view text) {
    return utf16_of(text, MB_ERR_INVALID_CHARS);
}

std::optional<std::string> to_utf8_strict(std::wstring_view text) {
    return utf8_of(text, WC_ERR_INVALID_CHARS);
}

std::wstring to_utf16_replacing(std::string_view text) {
    // An empty result stands for an empty text and for a failed conversion alike.
    return utf16_of(text, 0).value_or(std::wstring());
}

std::string to_utf8_replacing(std::wstring_view text) {
    return utf8_of(text, 0).value_or(std::string());
}

}  // namespace kqv::winapi
