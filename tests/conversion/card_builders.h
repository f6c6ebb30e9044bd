// Version-3 card fixtures built field by field, and small card files written and read
// back whole, for the tests of the conversion and of the run.
#pragma once

#include <cstddef>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/card3.h"

namespace kqv::test {

// Starts from 450 bytes of `fill` (spaces unless told) and sets named fields:
//   Card3 card = Card3Builder().date("1995", "4", "12").set(card3::place, "Green");
// A text is stored left-aligned in its field (or array element) and filled with
// spaces, so a full-width text, NULs included, lands exactly as given. A text longer
// than its field is a mistake in the test and throws std::invalid_argument.
class Card3Builder {
  public:
    explicit Card3Builder(char fill = ' ') { card_.image().fill(fill); }

    Card3Builder& set(const Field& field, std::size_t element, std::string_view text) {
        card_.set_text(field, element, text);
        return *this;
    }
    Card3Builder& set(const Field& field, std::string_view text) { return set(field, 0, text); }

    // The same text in every element of an array field.
    Card3Builder& set_all(const Field& field, std::string_view text) {
        for (std::size_t element = 0; element < field.count; ++element) {
            set(field, element, text);
        }
        return *this;
    }

    // Consecutive elements of an array field, from element 0.
    Card3Builder& set_each(const Field& field, std::initializer_list<std::string_view> texts) {
        std::size_t element = 0;
        for (std::string_view text : texts) {
            set(field, element++, text);
        }
        return *this;
    }

    Card3Builder& date(std::string_view year, std::string_view month, std::string_view day) {
        return set(card3::year, year).set(card3::month, month).set(card3::day, day);
    }

    Card3 build() const { return card_; }
    operator Card3() const { return build(); }  // implicit: a builder stands for its card

  private:
    Card3 card_;
};

// Writes the cards as the whole contents of `path`, replacing what was there.
inline void write_card_file(const std::string& path, const std::vector<Card3>& cards) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const Card3& card : cards) {
        out.write(card.image().data(), static_cast<std::streamsize>(card.image().size()));
    }
    out.close();
    if (!out)
        throw std::runtime_error("fixture: cannot write " + path);
}

// Reads every whole card of `path`; a trailing partial card throws std::runtime_error.
inline std::vector<Card3> read_card_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("fixture: cannot read " + path);
    std::vector<Card3> cards;
    Card3::Image image{};
    while (in.read(image.data(), static_cast<std::streamsize>(image.size()))) {
        cards.emplace_back(image);
    }
    if (in.gcount() != 0)
        throw std::runtime_error("fixture: " + path + " ends in a partial card");
    return cards;
}

}  // namespace kqv::test
