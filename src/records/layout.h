// A record layout is a table of named fields, each at a byte offset with an element
// width and an element count (1 for a single field). Both card records are declared
// as such tables; a field is reached by name and, for arrays, by element number.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace kqv {

enum class FieldType { text, int16, real32 };

struct Field {
    std::string_view name;
    std::size_t offset;
    std::size_t width;  // of one element, in bytes
    std::size_t count;  // elements; 1 for a single field
    FieldType type;

    constexpr std::size_t size() const { return width * count; }
    constexpr std::size_t element_offset(std::size_t element) const {
        return offset + element * width;
    }
};

// True when the fields, in table order, follow each other from byte 0 without gap or
// overlap and end exactly at `record_size`.
template <std::size_t N>
constexpr bool tiles_exactly(const std::array<Field, N>& fields, std::size_t record_size) {
    std::size_t next = 0;
    for (const Field& field : fields) {
        if (field.offset != next || field.width == 0 || field.count == 0)
            return false;
        next = field.offset + field.size();
    }
    return next == record_size;
}

}  // namespace kqv
