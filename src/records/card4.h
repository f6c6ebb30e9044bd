// The version-4 card: a 573-byte packed record of little-endian 16-bit integers,
// 32-bit reals and fixed-width text, with room for 27 holes. An image starts as zero
// bytes and is assembled field by field at the offsets of the table below, or is taken
// whole from a file to be shown.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "records/layout.h"
#include "records/little_endian.h"

namespace kqv {

namespace card4 {

constexpr Field text_field(std::string_view name, std::size_t offset, std::size_t width,
                           std::size_t count = 1) {
    return Field{name, offset, width, count, FieldType::text};
}
constexpr Field int16_field(std::string_view name, std::size_t offset, std::size_t count = 1) {
    return Field{name, offset, 2, count, FieldType::int16};
}
constexpr Field real32_field(std::string_view name, std::size_t offset) {
    return Field{name, offset, 4, 1, FieldType::real32};
}

inline constexpr Field magic = text_field("magic", 0, 3);
inline constexpr Field code = int16_field("code", 3);
inline constexpr Field year = int16_field("year", 5);
inline constexpr Field month = int16_field("month", 7);
inline constexpr Field day = int16_field("day", 9);
inline constexpr Field flag1 = int16_field("flag1", 11);
inline constexpr Field flag2 = int16_field("flag2", 13);
inline constexpr Field flag3 = int16_field("flag3", 15);
inline constexpr Field allowance = int16_field("allowance", 17);
inline constexpr Field nines = int16_field("nines", 19);
inline constexpr Field remarks = text_field("remarks", 21, 78);
inline constexpr Field place = text_field("place", 99, 30);
inline constexpr Field flag4 = int16_field("flag4", 129);
inline constexpr Field nine_name1 = text_field("nine_name1", 131, 20);
inline constexpr Field nine_name2 = text_field("nine_name2", 151, 20);
inline constexpr Field nine_name3 = text_field("nine_name3", 171, 20);
// Per-hole arrays: elements 0..26 are holes 1..27; element 27 is never set.
inline constexpr Field score = int16_field("score", 191, 28);
inline constexpr Field figure_b = int16_field("figure_b", 247, 28);
inline constexpr Field figure_c = int16_field("figure_c", 303, 28);
inline constexpr Field figure_d = int16_field("figure_d", 359, 28);
inline constexpr Field figure_e = int16_field("figure_e", 415, 28);
inline constexpr Field rate1 = real32_field("rate1", 471);
inline constexpr Field rate2 = real32_field("rate2", 475);
inline constexpr Field entry_name = text_field("entry_name", 479, 18, 4);  // [3] never set
inline constexpr Field entry_value = int16_field("entry_value", 551, 4);   // [3] never set
inline constexpr Field total1 = int16_field("total1", 559);
inline constexpr Field total2 = int16_field("total2", 561);
inline constexpr Field total3 = int16_field("total3", 563);
inline constexpr Field total4 = int16_field("total4", 565);
inline constexpr Field total5 = int16_field("total5", 567);
inline constexpr Field adjusted_total = int16_field("adjusted_total", 569);
inline constexpr Field holes_played = int16_field("holes_played", 571);

inline constexpr std::size_t record_size = 573;
inline constexpr std::string_view magic_text = "KQ4";

inline constexpr std::array<Field, 32> fields{
    magic,       code,     year,     month,    day,      flag1,      flag2,          flag3,
    allowance,   nines,    remarks,  place,    flag4,    nine_name1, nine_name2,     nine_name3,
    score,       figure_b, figure_c, figure_d, figure_e, rate1,      rate2,          entry_name,
    entry_value, total1,   total2,   total3,   total4,   total5,     adjusted_total, holes_played};

static_assert(tiles_exactly(fields, record_size));

}  // namespace card4

class Card4 {
  public:
    static constexpr std::size_t size = card4::record_size;
    using Image = std::array<char, size>;

    Card4() : image_{} {}
    explicit Card4(const Image& image) : image_(image) {}

    // Setters by field and element; each throws std::logic_error for a field of another
    // type and std::out_of_range for an element beyond the array.
    void set_text(const Field& field, std::size_t element, std::string_view text);
    void set_text(const Field& field, std::string_view text) { set_text(field, 0, text); }
    void set_int16(const Field& field, std::size_t element, std::int16_t value) {
        const std::size_t at = place_of(field, element, FieldType::int16);
        put_i16le(std::span<char, 2>(image_.data() + at, 2), value);
    }
    void set_int16(const Field& field, std::int16_t value) { set_int16(field, 0, value); }
    void set_real32(const Field& field, float value);

    std::string_view text(const Field& field, std::size_t element = 0) const;
    std::int16_t int16(const Field& field, std::size_t element = 0) const;
    float real32(const Field& field) const;

    const Image& image() const { return image_; }

  private:
    std::size_t place_of(const Field& field, std::size_t element, FieldType type) const {
        if (field.type != type || element >= field.count ||
            field.element_offset(element) + field.width > size) {
            throw_misplaced(field, element, type);
        }
        return field.element_offset(element);
    }
    [[noreturn]] static void throw_misplaced(const Field& field, std::size_t element,
                                             FieldType type);

    Image image_;
};

// Whether `bytes` are the contents of a version-4 file: one or more whole records, each
// beginning with card4::magic_text. (No file of version-3 cards begins every 573 bytes
// with it in practice, so the test is kept exactly this narrow.)
bool is_version4_image(std::string_view bytes);

}  // namespace kqv
