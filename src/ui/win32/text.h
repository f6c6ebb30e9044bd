// Texts at the Win32 edge: UTF-8 inside the program, UTF-16 at every wide API call.
#pragma once

#include <string>
#include <string_view>

namespace kqv::ui::win32 {

// UTF-8 to UTF-16; bytes that are not UTF-8 become U+FFFD.
std::wstring to_wide(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view text);

}  // namespace kqv::ui::win32
