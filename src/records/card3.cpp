/*
 * Raises the exceptions behind the inline bounds checks of the version-3 card; neither function
 * returns.
 */
#include "records/card3.h"

#include <stdexcept>
#include <string>

namespace kqv {

void card3::throw_no_element(const Field& field, std::size_t element) {
    throw std::out_of_range("version-3 field " + std::string(field.name) + " has no element " +
                            std::to_string(element));
}

void Card3::throw_does_not_fit(const Field& field, std::size_t element, std::string_view text) {
    // The element is tested first, so a too-wide text for an element beyond the array is reported
    // as the missing element.
    if (element >= field.count) {
        card3::throw_no_element(field, element);
    }
    throw std::invalid_argument("'" + std::string(text) + "' is wider than version-3 field " +
                                std::string(field.name) + " (" + std::to_string(field.width) +
                                " bytes)");
}

}  // namespace kqv
