// The version-3 card: a 450-byte record of fixed-width Shift-JIS text fields, numbers
// included. Any 450 bytes form a card; the conversion reads fields as raw text and never
// writes them.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "failures/failure.h"
#include "records/fixed_text.h"
#include "records/layout.h"

namespace kqv {

namespace card3 {

constexpr Field text_field(std::string_view name, std::size_t offset, std::size_t width,
                           std::size_t count = 1) {
    return Field{name, offset, width, count, FieldType::text};
}

inline constexpr Field code = text_field("code", 0, 2);
inline constexpr Field year = text_field("year", 2, 4);
inline constexpr Field month = text_field("month", 6, 2);
inline constexpr Field day = text_field("day", 8, 2);
inline constexpr Field flag1 = text_field("flag1", 10, 1);
inline constexpr Field flag2 = text_field("flag2", 11, 1);
inline constexpr Field flag3 = text_field("flag3", 12, 1);
inline constexpr Field allowance = text_field("allowance", 13, 2);
inline constexpr Field spare = text_field("spare", 15, 1);  // never read
inline constexpr Field remarks = text_field("remarks", 16, 78);
inline constexpr Field place = text_field("place", 94, 30);
inline constexpr Field flag4 = text_field("flag4", 124, 1);
inline constexpr Field nine_name1 = text_field("nine_name1", 125, 20);
inline constexpr Field nine_name2 = text_field("nine_name2", 145, 20);
// Per-hole arrays: elements 0..17 are holes 1..18; element 18 is never read.
inline constexpr Field score = text_field("score", 165, 2, 19);
inline constexpr Field figure_b = text_field("figure_b", 203, 3, 19);
inline constexpr Field figure_c = text_field("figure_c", 260, 2, 19);
inline constexpr Field figure_d = text_field("figure_d", 298, 2, 19);
inline constexpr Field rate1 = text_field("rate1", 336, 5);
inline constexpr Field rate2 = text_field("rate2", 341, 5);
inline constexpr Field entry_name = text_field("entry_name", 346, 18, 4);   // [3] never read
inline constexpr Field entry_value = text_field("entry_value", 418, 3, 4);  // [3] never read
inline constexpr Field total1 = text_field("total1", 430, 3);
inline constexpr Field total2 = text_field("total2", 433, 3);
inline constexpr Field total3 = text_field("total3", 436, 3);
inline constexpr Field total4 = text_field("total4", 439, 5);
inline constexpr Field adjusted_total = text_field("adjusted_total", 444, 3);
inline constexpr Field trailer = text_field("trailer", 447, 3);  // never read

inline constexpr std::size_t record_size = 450;

inline constexpr std::array<Field, 28> fields{
    code,        year,     month,    day,      flag1,  flag2,          flag3,
    allowance,   spare,    remarks,  place,    flag4,  nine_name1,     nine_name2,
    score,       figure_b, figure_c, figure_d, rate1,  rate2,          entry_name,
    entry_value, total1,   total2,   total3,   total4, adjusted_total, trailer};

static_assert(tiles_exactly(fields, record_size));

// The per-hole arrays, whose element k is hole k + 1.
constexpr bool is_per_hole(const Field& field) {
    return field.name == score.name || field.name == figure_b.name || field.name == figure_c.name ||
           field.name == figure_d.name;
}

[[noreturn]] void throw_no_element(const Field& field, std::size_t element);

// The raw bytes of a field, or of one element of an array field, of the card image at
// `image`. Throws std::out_of_range for an element number beyond the array.
inline std::string_view text_of(const char* image, const Field& field, std::size_t element) {
    if (element >= field.count || field.element_offset(element) + field.width > record_size) {
        throw_no_element(field, element);
    }
    return std::string_view(image + field.element_offset(element), field.width);
}

}  // namespace card3

class Card3 {
  public:
    static constexpr std::size_t size = card3::record_size;
    using Image = std::array<char, size>;

    Card3() : image_{} {}
    explicit Card3(const Image& image) : image_(image) {}

    // The raw bytes of a field, or of one element of an array field.
    // Throws std::out_of_range for an element number beyond the array.
    std::string_view text(const Field& field, std::size_t element = 0) const {
        return card3::text_of(image_.data(), field, element);
    }

    // Stores `text` in a field as a version-3 file holds it: left-aligned, filled with
    // spaces. For the programs and tests that make version-3 files; the conversion never
    // writes a version-3 field. Throws std::invalid_argument for a text wider than the
    // field or an element beyond the array.
    void set_text(const Field& field, std::size_t element, std::string_view text) {
        if (element >= field.count || text.size() > field.width) {
            throw_does_not_fit(field, element, text);
        }
        store_fixed_text(
            std::span<char>(image_.data() + field.element_offset(element), field.width), text);
    }
    void set_text(const Field& field, std::string_view text) { set_text(field, 0, text); }

    const Image& image() const { return image_; }
    Image& image() { return image_; }

  private:
    [[noreturn]] static void throw_does_not_fit(const Field& field, std::size_t element,
                                                std::string_view text);

    Image image_;
};

// A version-3 card read where its Card3::size bytes lie (in a file image held in memory,
// or in a Card3), never copied; or no card at all.
class Card3View {
  public:
    Card3View() = default;  // no card
    explicit Card3View(const char* image) : image_(image) {}
    Card3View(const Card3& card) : image_(card.image().data()) {}

    explicit operator bool() const { return image_ != nullptr; }

    // As Card3::text; only for a view of a card.
    std::string_view text(const Field& field, std::size_t element = 0) const {
        return card3::text_of(image_, field, element);
    }

  private:
    const char* image_ = nullptr;
};

// What the user finds the card by in the version-3 program: its date and place.
inline CardDatePlace date_and_place_of(Card3View card) {
    return CardDatePlace{.year = std::string(card.text(card3::year)),
                         .month = std::string(card.text(card3::month)),
                         .day = std::string(card.text(card3::day)),
                         .place = std::string(card.text(card3::place))};
}

}  // namespace kqv
