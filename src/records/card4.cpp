/*
 * Reads and writes typed fields inside the packed version-4 image and recognises data made of such
 * records. Each accessor first gets a checked offset from place_of, which ends in throw_misplaced
 * on a bad request, so a refused set leaves the image unchanged.
 */
#include "records/card4.h"

#include <stdexcept>
#include <string>

#include "records/fixed_text.h"
#include "records/little_endian.h"

namespace kqv {

void Card4::throw_misplaced(const Field& field, std::size_t element, FieldType type) {
    // The type is judged first, so a wrong type combined with a bad element is reported as the
    // wrong type.
    if (field.type != type) {
        throw std::logic_error("version-4 field " + std::string(field.name) +
                               " accessed as the wrong type");
    }
    throw std::out_of_range("version-4 field " + std::string(field.name) + " has no element " +
                            std::to_string(element));
}

void Card4::set_text(const Field& field, std::size_t element, std::string_view text) {
    const std::size_t at = place_of(field, element, FieldType::text);
    // A text longer than the field is cut to its width here, without an error.
    store_fixed_text(std::span<char>(image_.data() + at, field.width), text);
}

void Card4::set_real32(const Field& field, float value) {
    const std::size_t at = place_of(field, 0, FieldType::real32);
    put_f32le(std::span<char, 4>(image_.data() + at, 4), value);
}

std::string_view Card4::text(const Field& field, std::size_t element) const {
    const std::size_t at = place_of(field, element, FieldType::text);
    return std::string_view(image_.data() + at, field.width);
}

std::int16_t Card4::int16(const Field& field, std::size_t element) const {
    // For score, element 2 lies at 191 + 2 * 2 = 195.
    const std::size_t at = place_of(field, element, FieldType::int16);
    return get_i16le(std::span<const char, 2>(image_.data() + at, 2));
}

float Card4::real32(const Field& field) const {
    const std::size_t at = place_of(field, 0, FieldType::real32);
    return get_f32le(std::span<const char, 4>(image_.data() + at, 4));
}

bool is_version4_image(std::string_view bytes) {
    // Zero is a multiple of the record size, so without the empty test an empty input would skip
    // the loop and pass.
    if (bytes.empty() || bytes.size() % Card4::size != 0)
        return false;
    for (std::size_t at = 0; at < bytes.size(); at += Card4::size) {
        if (!bytes.substr(at).starts_with(card4::magic_text))
            return false;
    }
    return true;
}

}  // namespace kqv
