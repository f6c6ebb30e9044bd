// Fixed-width text fields: Shift-JIS bytes carried as they are, never decoded.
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

}  // namespace kqv
