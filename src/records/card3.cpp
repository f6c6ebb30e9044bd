#include "records/card3.h"

#include <stdexcept>
#include <string>

namespace kqv {

std::string_view Card3::text(const Field& field, std::size_t element) const {
    if (element >= field.count || field.element_offset(element) + field.width > size) {
        throw std::out_of_range("version-3 field " + std::string(field.name) + " has no element " +
                                std::to_string(element));
    }
    return std::string_view(image_.data() + field.element_offset(element), field.width);
}

}  // namespace kqv
