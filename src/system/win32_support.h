// The one way into the Windows API for every Windows file of the program and its tests:
// the macros wanted before <windows.h>, a handle that closes itself, UTF-8 <-> UTF-16,
// and a window's own object. Include this, never <windows.h> itself.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace kqv::winapi {

// Owns one kernel handle and closes it once. The API answers "none" with NULL or with
// INVALID_HANDLE_VALUE depending on the call: both count as empty.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) noexcept : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : handle_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    static bool valid(HANDLE handle) noexcept {
        return handle != nullptr && handle != INVALID_HANDLE_VALUE;
    }
    HANDLE get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return valid(handle_); }
    // The handle, no longer owned here.
    HANDLE release() noexcept;
    void reset(HANDLE handle = nullptr) noexcept;

  private:
    HANDLE handle_ = nullptr;
};

// Paths and whatever else must arrive unchanged: text that is not valid UTF-8, or UTF-16
// with an unpaired surrogate, gives none.
std::optional<std::wstring> to_utf16_strict(std::string_view text);
std::optional<std::string> to_utf8_strict(std::wstring_view text);

// Text only shown: what cannot be converted becomes U+FFFD.
std::wstring to_utf16_replacing(std::string_view text);
std::string to_utf8_replacing(std::wstring_view text);

// The object that a window was created for (CreateWindowExW's last argument), kept with
// the window from WM_NCCREATE on; null for the messages that come before.
template <class Owner>
Owner* window_owner(HWND window, UINT message, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    return reinterpret_cast<Owner*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace kqv::winapi
