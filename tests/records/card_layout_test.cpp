/*
 * Pins down the byte layout of the two fixed-size card records and the behaviour of the text
 * helpers that fill and trim their fields. The field tables are checked first as plain data, by
 * coverage and by sample offsets. A Card3 is then filled from raw bytes and read back through its
 * table, while a Card4 goes the other way, written through its setters and compared as raw bytes.
 * Expected positions are literal numbers rather than values taken from the tables, so a table
 * entry that moves can't carry its expectation along.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "records/card3.h"
#include "records/card4.h"
#include "records/fixed_text.h"
#include "records/values.h"

namespace kqv {
namespace {

using namespace std::string_literals;

// Checks the tables as data, independently of their order: sorted by offset, the
// fields must cover every byte of the record exactly once.
template <std::size_t N>
void expect_fields_tile(const std::array<Field, N>& fields, std::size_t record_size) {
    std::vector<int> covered(record_size, 0);
    for (const Field& f : fields) {
        for (std::size_t b = f.offset; b < f.offset + f.size(); ++b) {
            // The assertion must precede the increment: on failure it leaves this helper before
            // covered is indexed past its end. The calling test still goes on to the next table.
            ASSERT_LT(b, record_size) << f.name << " runs past the record";
            ++covered[b];
        }
    }
    for (std::size_t b = 0; b < record_size; ++b) {
        // A count of 0 is a gap between fields and 2 is an overlap, so a total size that happens
        // to add up can't hide either.
        EXPECT_EQ(covered[b], 1) << "byte " << b;
    }
}

TEST(CardLayout, FieldsTileEachRecordExactly) {
    expect_fields_tile(card3::fields, Card3::size);
    expect_fields_tile(card4::fields, Card4::size);
    EXPECT_EQ(Card3::size, 450u);
    EXPECT_EQ(Card4::size, 573u);
}

TEST(CardLayout, ArrayElementsLieWhereTheFormatsPutThem) {
    struct Case {
        std::string_view name;
        Field field;
        std::size_t element;
        std::size_t first_byte;
    };
    // Literal results of offset plus element times width. For example, v3 score starts at 165 with
    // two-byte elements, so element 9 is at 165 + 18 = 183.
    const Case cases[] = {
        {"v3 score[9]", card3::score, 9, 183},
        {"v3 figure_b[18]", card3::figure_b, 18, 257},
        {"v3 entry_value[3]", card3::entry_value, 3, 427},
        {"v4 score[18]", card4::score, 18, 227},
        {"v4 figure_e[27]", card4::figure_e, 27, 469},
        {"v4 rate1 at an odd offset", card4::rate1, 0, 471},
        {"v4 entry_value", card4::entry_value, 0, 551},
        {"v4 holes_played last", card4::holes_played, 0, 571},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.field.element_offset(c.element), c.first_byte);
    }
}

Card3 card_of(const std::string& bytes) {
    Card3 card;
    // The copy has no bounds check of its own, so bytes must not be longer than the record; the
    // tests pass exactly 450.
    std::copy(bytes.begin(), bytes.end(), card.image().begin());
    return card;
}

TEST(Card3, BlankAndZeroRecordsReadAsZerosAndDifferentTexts) {
    const Card3 spaces = card_of(std::string(450, ' '));
    const Card3 zeros = card_of(std::string(450, '\0'));
    for (const Field& f : card3::fields) {
        for (std::size_t k = 0; k < f.count; ++k) {
            SCOPED_TRACE(std::string(f.name) + "[" + std::to_string(k) + "]");
            EXPECT_EQ(text_number(spaces.text(f, k)), 0);
            EXPECT_EQ(text_number(zeros.text(f, k)), 0);
            EXPECT_EQ(trim_spaces(spaces.text(f, k)), "");
            EXPECT_FALSE(is_star(spaces.text(f, k)));
            // Only spaces are trimmed, so a zeroed field keeps its full width of NULs although it
            // reads as the number 0, just like a blank one.
            EXPECT_EQ(trim_spaces(zeros.text(f, k)), std::string(f.width, '\0'));
        }
    }
}

TEST(Card3, FieldsReadTheirOwnBytes) {
    std::string bytes(450, ' ');
    bytes.replace(2, 8, "1995 412");            // year 1995, month " 4", day 12
    bytes.replace(165 + 2 * 9, 2, " 5");        // score[9]
    bytes.replace(94, 4, "\x93\x8C\x8B\x9E"s);  // place in Shift-JIS
    const Card3 card = card_of(bytes);
    EXPECT_EQ(card.text(card3::year), "1995");
    EXPECT_EQ(card.text(card3::month), " 4");
    EXPECT_EQ(card.text(card3::day), "12");
    EXPECT_EQ(card.text(card3::score, 9), " 5");
    EXPECT_EQ(text_number(card.text(card3::score, 9)), 5);
    EXPECT_EQ(card.text(card3::place).substr(0, 4), "\x93\x8C\x8B\x9E"s);
    // Element 19 would start at 165 + 38 = 203, well inside the record, so the throw has to come
    // from the field's own count.
    EXPECT_THROW((void)card.text(card3::score, 19), std::out_of_range);
}

TEST(FixedText, StoresLeftAlignedPaddedOrCut) {
    struct Case {
        std::string_view name;
        std::string text;
        std::size_t width;
        std::string expected;
    };
    const Case cases[] = {
        {"shorter is padded", "abc", 5, "abc  "},
        {"empty is all spaces", "", 20, std::string(20, ' ')},
        {"longer keeps the first bytes", "abcde", 3, "abc"},
        {"exact width unchanged", "\x82\xA0\x82\xA2"s, 4, "\x82\xA0\x82\xA2"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The '#' filling exposes any byte that store_fixed_text leaves unwritten.
        std::string field(c.width, '#');
        store_fixed_text(field, c.text);
        EXPECT_EQ(field, c.expected);
    }
    // Raw comparison: a trailing space and a trailing NUL make different values.
    EXPECT_NE(std::string_view("ab "), std::string_view("ab\0", 3));
}

TEST(FixedText, WithoutFillDropsOnlyTrailingSpaces) {
    struct Case {
        std::string_view name;
        std::string text;
        std::string expected;
    };
    // Removal works on bytes from the end: the double-byte space ends in 0x40, not 0x20, so it
    // stops there.
    const Case cases[] = {
        {"filled", "Green   ", "Green"},
        {"all spaces", "    ", ""},
        {"leading and inner spaces stay", "  a b ", "  a b"},
        {"a NUL ends the removal", "ab\0 "s, "ab\0"s},
        {"the double-byte space stays", "\x82\xA0\x81\x40  "s, "\x82\xA0\x81\x40"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(without_fill(c.text), c.expected);
    }
}

std::string bytes_at(const Card4& card, std::size_t offset, std::size_t length) {
    return std::string(card.image().data() + offset, length);
}

TEST(Card4, StartsAsZeroBytesAndStoresLittleEndianAtTheListedOffsets) {
    Card4 card;
    EXPECT_EQ(bytes_at(card, 0, Card4::size), std::string(Card4::size, '\0'));

    card.set_text(card4::magic, card4::magic_text);
    card.set_int16(card4::year, 1995);
    card.set_int16(card4::figure_e, 26, -1);
    card.set_real32(card4::rate1, -1.0f);
    // Storing empty text still writes 20 spaces, which tells a blank name from one never set.
    card.set_text(card4::nine_name3, "");
    card.set_text(card4::entry_name, 2, "abc");

    EXPECT_EQ(bytes_at(card, 0, 3), "KQ4");
    EXPECT_EQ(bytes_at(card, 5, 2), "\xCB\x07"s);  // 1995 = 0x07CB
    EXPECT_EQ(bytes_at(card, 415 + 2 * 26, 2), "\xFF\xFF"s);
    EXPECT_EQ(bytes_at(card, 469, 2), "\0\0"s);  // figure_e[27] untouched
    // -1.0f is 0xBF800000, stored low byte first. The s suffix is needed because a plain literal
    // would end at its first NUL.
    EXPECT_EQ(bytes_at(card, 471, 4), "\x00\x00\x80\xBF"s);
    EXPECT_EQ(bytes_at(card, 171, 20), std::string(20, ' '));
    EXPECT_EQ(bytes_at(card, 479 + 36, 18), "abc" + std::string(15, ' '));
    // Names are 18 bytes each, so element 3 starts at 479 + 54 = 533; its zeros show that padding
    // element 2 stopped at its own end.
    EXPECT_EQ(bytes_at(card, 479 + 54, 18), std::string(18, '\0'));

    EXPECT_EQ(card.int16(card4::year), 1995);
    EXPECT_EQ(card.real32(card4::rate1), -1.0f);
    // Element 0 exists, so what is refused here is writing an int16 into a field that holds a
    // real32.
    EXPECT_THROW(card.set_int16(card4::rate1, 1), std::logic_error);
    EXPECT_THROW(card.set_int16(card4::score, 28, 1), std::out_of_range);
}

}  // namespace
}  // namespace kqv
