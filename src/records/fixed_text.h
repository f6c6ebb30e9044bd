// Fixed-width text fields: Shift-JIS bytes carried as they are; the conversion never
// decodes them (only a dump does, for people to read: cp932.h).
// A field's value is all of its bytes (its raw value); two values of one width are
// equal only when every byte is, so raw comparison is plain std::string_view equality.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>

namespace kqv {

// Stores `text` left-aligned in `field`, filled up with 0x20, or cut to the field's
// width when longer.
inline void store_fixed_text(std::span<char> field, std::string_view text) {
    const std::size_t kept = std::min(field.size(), text.size());
    std::copy_n(text.begin(), kept, field.begin());
    std::fill(field.begin() + static_cast<std::ptrdiff_t>(kept), field.end(), ' ');
}

// The text without the 0x20 bytes that fill it up at the end; every other byte stays
// (a NUL, or the double-byte space 0x81 0x40, ends the removal).
inline std::string_view without_fill(std::string_view text) {
    const std::size_t last = text.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

}  // namespace kqv
