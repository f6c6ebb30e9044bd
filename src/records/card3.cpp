#include "records/card3.h"

#include <stdexcept>
#include <string>

namespace kqv {

void Card3::throw_no_element(const Field& field, std::size_t element) {
    throw std::out_of_range("version-3 field " + std::string(field.name) + " has no element " +
                            std::to_string(element));
}

}  // namespace kqv
