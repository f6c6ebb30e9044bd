/*
 * Checks the conversion of version-3 cards into version-4 records, covering the continuation test,
 * single fields, per-hole arrays, totals, unread input and failures. The tests build text cards
 * from two shared fixtures, change a few fields and pass them through one helper that returns the
 * new record and whether a follower was merged. Most are tables of named cases that start each
 * case from fresh cards, so one case cannot colour the next. Expected values are written out by
 * hand except in the closing property test, which compares random pairs with a second, independent
 * statement of the merge rules. Both fixtures must keep the same raw date and place, because the
 * merge tests depend on that match.
 */
#include "conversion/convert_card.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/card_builders.h"
#include "records/values.h"

namespace kqv {
namespace {

using namespace std::string_literals;
using test::Card3Builder;

// Shared by both fixtures because the continuation test compares places byte by byte. A spelling
// changed in one fixture alone would stop the merges that many tests assert.
constexpr std::string_view green = "Green Hills";

// An 18-hole card of 1995-04-12 with a value in every field it converts.
Card3Builder round_card() {
    // Tests change this card one field at a time, so its plain values matter to their expected
    // numbers. The allowance of 15 is odd on purpose for rounding: half of it is 7.5, and a merge
    // with the fixture below gives 70 + 40 - 7.5 = 102.5. Filling the per-hole arrays also fills
    // element 18, which the conversion does not read.
    Card3Builder card;
    card.set(card3::code, "3")
        .date("1995", "04", "12")
        .set(card3::flag1, "1")
        .set(card3::flag2, "0")
        .set(card3::flag3, "1")
        .set(card3::allowance, "15")
        .set(card3::remarks, "windy")
        .set(card3::place, green)
        .set(card3::flag4, "2")
        .set(card3::nine_name1, "OUT")
        .set(card3::nine_name2, "IN")
        .set_all(card3::score, "4")
        .set_all(card3::figure_b, "2")
        .set_all(card3::figure_c, "1")
        .set_all(card3::figure_d, "3")
        .set(card3::rate1, "72.5")
        .set(card3::rate2, "*")
        .set_each(card3::entry_name, {"a", "b", "c", "d"})
        .set_each(card3::entry_value, {"1", "2", "3", "4"})
        .set(card3::total1, "72")
        .set(card3::total2, "36")
        .set(card3::total3, "30")
        .set(card3::total4, "100")
        .set(card3::adjusted_total, "70");
    return card;
}

// A nine-hole card of the same date and place: a first hole, no tenth.
Card3Builder continuation() {
    // The order of calls matters: the scores are filled first and element 9 is blanked afterwards,
    // since a played tenth hole would end the match. The figures 6, 7 and 8 differ from each other
    // and from the other card's 2, 1 and 3, so a value taken from the wrong array or the wrong
    // card shows up.
    Card3Builder card;
    card.date("1995", "04", "12")
        .set(card3::place, green)
        .set(card3::nine_name1, "  WEST  ")
        .set_all(card3::score, "5")
        .set(card3::score, 9, "")
        .set_all(card3::figure_b, "6")
        .set_all(card3::figure_c, "7")
        .set_all(card3::figure_d, "8")
        .set(card3::total1, "40")
        .set(card3::total2, "40")
        .set(card3::total3, "12")
        .set(card3::total4, "50")
        .set(card3::adjusted_total, "999")  // a continuation's own adjusted total is unused
        .set(card3::allowance, "99");
    return card;
}

// Pairs the two results of a conversion, the record filled through a reference and the returned
// flag, so that a test can check both from one expression.
struct Converted {
    Card4 card;
    bool merged = false;
};

// Wraps the call under test. Each call converts into a newly made record, so nothing from an
// earlier conversion can hide a field that was left unset; the test that reuses a buffer calls the
// conversion directly instead. A CardError passes through to the caller.
Converted convert(const Card3& current, const std::optional<Card3>& follower = std::nullopt,
                  const CardOrigin& origin = {}) {
    Converted out;
    // An empty view stands for having no follower. The view is made from the caller's optional,
    // which outlives the call.
    out.merged =
        convert_card(current, follower ? Card3View(*follower) : Card3View(), out.card, origin);
    return out;
}

// Reads 28 elements, one more than the 27 holes, so that tests can also check that the last
// element keeps its zero.
std::array<std::int16_t, 28> elements(const Card4& card, const Field& field) {
    std::array<std::int16_t, 28> values{};
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = card.int16(field, k);
    return values;
}

// Compares the stored bytes and not a float read back, so byte order and the exact rounding to
// single precision are both checked.
std::array<unsigned char, 4> real_bytes(const Card4& card, const Field& field) {
    std::array<unsigned char, 4> bytes{};
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<unsigned char>(card.image()[field.offset + i]);
    }
    return bytes;
}

// ---------------------------------------------------------------------------------------
// The continuation test

TEST(IsContinuation, NeedsTheSameRawDateAndPlaceAFirstHoleAndNoTenth) {
    // Each case changes one thing in a follower that would otherwise match, so a wrong answer
    // points at a single condition.
    struct Case {
        std::string_view name;
        std::function<void(Card3Builder&)> change_follower;
        bool expected;
    };
    // Date and place are compared as raw bytes: ' 4' and '04' are the same month as numbers but do
    // not match. The two holes are judged by their numbers instead. Hole 1 must be different from
    // 0, so -1 counts as played, and hole 10 must equal 0, so a blank and a '0' both pass.
    const Case cases[] = {
        {"same date and place, hole 1 played, hole 10 blank", [](Card3Builder&) {}, true},
        {"hole 10 reads as 0", [](Card3Builder& f) { f.set(card3::score, 9, "0"); }, true},
        {"hole 1 blank", [](Card3Builder& f) { f.set(card3::score, 0, ""); }, false},
        {"hole 1 reads as 0", [](Card3Builder& f) { f.set(card3::score, 0, "0"); }, false},
        {"hole 1 is a star", [](Card3Builder& f) { f.set(card3::score, 0, "*"); }, false},
        {"hole 1 negative", [](Card3Builder& f) { f.set(card3::score, 0, "-1"); }, true},
        {"hole 10 played", [](Card3Builder& f) { f.set(card3::score, 9, "5"); }, false},
        {"month ' 4' against '04'", [](Card3Builder& f) { f.set(card3::month, " 4"); }, false},
        {"place followed by a NUL",
         [](Card3Builder& f) { f.set(card3::place, std::string(green) + "\0"s); }, false},
        {"year differs", [](Card3Builder& f) { f.set(card3::year, "1996"); }, false},
        {"place with a leading space",
         [](Card3Builder& f) { f.set(card3::place, " " + std::string(green)); }, false},
        {"place in another case", [](Card3Builder& f) { f.set(card3::place, "GREEN HILLS"); },
         false},
        {"fields outside the test differ",
         [](Card3Builder& f) {
             // None of these three takes part in the decision: remarks, code, and element 18 of
             // the scores, which lies beyond the two holes that are looked at.
             f.set(card3::remarks, "other").set(card3::code, "9").set(card3::score, 18, "9");
         },
         true},
    };
    const Card3 current = round_card();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Card3Builder follower = continuation();
        c.change_follower(follower);
        const Card3 card = follower;
        // The rule is checked twice, through the predicate and through the flag the conversion
        // returns, so the two cannot drift apart.
        EXPECT_EQ(is_continuation(current, card), c.expected);
        EXPECT_EQ(convert(current, card).merged, c.expected);
    }
}

TEST(IsContinuation, LooksAtNoneOfTheCurrentCardsScores) {
    const Card3 follower = continuation();
    // Clears the scores and then puts a '0' in hole 1, a value that would rule out a follower. The
    // match still holds because the hole conditions apply to the second card alone.
    const Card3 nine_hole_card = round_card().set_all(card3::score, "").set(card3::score, 0, "0");
    EXPECT_TRUE(is_continuation(nine_hole_card, follower));
}

TEST(IsContinuation, IsFalseWithoutAFollower) {
    // An empty view must be accepted by both entry points and mean that there is no continuation;
    // the end of a file has no next card to offer.
    EXPECT_FALSE(is_continuation(Card3(round_card()), Card3View()));
    EXPECT_FALSE(convert(round_card()).merged);
}

// ---------------------------------------------------------------------------------------
// Single fields of a card without a continuation

TEST(ConvertCard, IntegerFieldsAreTheRoundedNumberOfTheirText) {
    // The fields are held by reference, so they must be objects that outlive the table. One
    // element index serves both the source and the target field and is 0 for a field with a single
    // value.
    struct Case {
        std::string_view name;
        const Field& from;
        std::size_t element;
        std::string text;
        const Field& to;
        std::int16_t expected;
    };
    // A blank, a field of NULs and a star in total1 or adjusted_total become 0, while a star in
    // total3 or total4 becomes -1. Rounding sends halves to the even neighbour: 2.5 gives 2 and
    // 3.5 gives 4, where rounding halves up would give 3 for the first. Exponents and the &H form
    // are read as numbers too, so '-3E4' is -30000.
    const Case cases[] = {
        {"code with a leading space", card3::code, 0, " 5", card4::code, 5},
        {"code with a trailing space", card3::code, 0, "5 ", card4::code, 5},
        {"code with a leading zero", card3::code, 0, "05", card4::code, 5},
        {"blank code", card3::code, 0, "", card4::code, 0},
        {"code of NUL bytes", card3::code, 0, "\0\0"s, card4::code, 0},
        {"year", card3::year, 0, "1995", card4::year, 1995},
        {"month stored '4 '", card3::month, 0, "4", card4::month, 4},
        {"day", card3::day, 0, "31", card4::day, 31},
        {"flag1", card3::flag1, 0, "7", card4::flag1, 7},
        {"flag2", card3::flag2, 0, "8", card4::flag2, 8},
        {"flag3", card3::flag3, 0, "9", card4::flag3, 9},
        {"flag4", card3::flag4, 0, "6", card4::flag4, 6},
        {"negative allowance", card3::allowance, 0, "-3", card4::allowance, -3},
        {"entry_value 0", card3::entry_value, 0, "12", card4::entry_value, 12},
        {"entry_value 2 in hex", card3::entry_value, 2, "&H1", card4::entry_value, 1},
        {"total1 star reads as 0", card3::total1, 0, "*", card4::total1, 0},
        {"total2", card3::total2, 0, "-36", card4::total2, -36},
        {"total3 star", card3::total3, 0, " * ", card4::total3, -1},
        {"total3", card3::total3, 0, "31", card4::total3, 31},
        {"total4 star", card3::total4, 0, "*", card4::total4, -1},
        {"total4 at the top of the range", card3::total4, 0, "32767", card4::total4, 32767},
        {"total4 at the bottom of the range", card3::total4, 0, "-3E4", card4::total4, -30000},
        {"adjusted_total half goes to even below", card3::adjusted_total, 0, "2.5",
         card4::adjusted_total, 2},
        {"adjusted_total half goes to even above", card3::adjusted_total, 0, "3.5",
         card4::adjusted_total, 4},
        {"adjusted_total star reads as 0", card3::adjusted_total, 0, "*", card4::adjusted_total, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted out = convert(round_card().set(c.from, c.element, c.text));
        EXPECT_EQ(out.card.int16(c.to, c.element), c.expected);
    }
}

TEST(ConvertCard, TextFieldsAreTrimmedAndRepaddedByteForByte) {
    // The second character ends in byte 0x41, which is also the letter A in ASCII. Text must
    // therefore pass through as bytes, with no case change or decoding on the way.
    const std::string double_byte = "\x82\xa0\x83\x41";  // two Shift-JIS characters
    // Covers a blank text, spaces in front, spaces on both sides, and a NUL in front of spaces.
    const Converted out = convert(round_card()
                                      .set(card3::remarks, "")
                                      .set(card3::place, "  abc")
                                      .set(card3::nine_name1, " " + double_byte + " ")
                                      .set(card3::nine_name2, "\0  x"s)
                                      .set(card3::entry_name, 1, "  name  "));
    EXPECT_EQ(out.card.text(card4::remarks), std::string(78, ' '));
    EXPECT_EQ(out.card.text(card4::place), "abc" + std::string(27, ' '));
    EXPECT_EQ(out.card.text(card4::nine_name1), double_byte + std::string(16, ' '));
    // Trimming removes spaces and nothing else. The leading NUL is not a space, so it stops the
    // trim and protects the two spaces behind it; the 4 bytes that remain are followed by 16
    // spaces to fill the 20.
    EXPECT_EQ(out.card.text(card4::nine_name2), "\0  x"s + std::string(16, ' '));
    // With no continuation the third name is filled with spaces, not left as zero bytes.
    EXPECT_EQ(out.card.text(card4::nine_name3), std::string(20, ' '));
    EXPECT_EQ(out.card.text(card4::entry_name, 1), "name" + std::string(14, ' '));
    EXPECT_EQ(out.card.text(card4::magic), "KQ4");
}

TEST(ConvertCard, RatesAreSinglePrecisionOrMinusOneForAStar) {
    struct Case {
        std::string_view name;
        std::string text;
        std::array<unsigned char, 4> expected;  // little-endian IEEE single
    };
    // A lone star gives -1.0, whose single is BF800000 and is stored lowest byte first. For 0.1
    // the last byte of the significand must round up to CD; cutting the double short would leave
    // CC. Two stars are neither the star mark nor a number, so they give 0.
    const Case cases[] = {
        {"star", "*", {0x00, 0x00, 0x80, 0xBF}},
        {"star with spaces around", " *  ", {0x00, 0x00, 0x80, 0xBF}},
        {"five spaces", "", {0x00, 0x00, 0x00, 0x00}},
        {"one tenth rounds to the nearest single", "0.1", {0xCD, 0xCC, 0xCC, 0x3D}},
        {"72.5", "72.5", {0x00, 0x00, 0x91, 0x42}},
        {"two stars are no star", "**", {0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rates get the same text because they follow the same rule; a difference between
        // them would be an error in one of the two.
        const Converted out =
            convert(round_card().set(card3::rate1, c.text).set(card3::rate2, c.text));
        EXPECT_EQ(real_bytes(out.card, card4::rate1), c.expected);
        EXPECT_EQ(real_bytes(out.card, card4::rate2), c.expected);
    }
}

// ---------------------------------------------------------------------------------------
// Per-hole arrays

TEST(ConvertCard, OwnHolesCarryFiguresBAndDOnlyWithAScore) {
    struct Case {
        std::string_view name;
        std::string score;
        std::string figure;  // put into figure_b and figure_d
        std::int16_t expected;
    };
    // The score is tested as the number it reads as, before rounding, so '.4' counts as a score
    // although it is stored as 0. With a score of 0 the figure becomes -1 whatever its text. With
    // a score, a star gives -1 and a blank gives 0, so the two stay distinct in the record.
    const Case cases[] = {
        {"blank score", "", "3", -1},
        {"score reads as 0", "0", "3", -1},
        {"score reads as 0 behind a space", " 0", "3", -1},
        {"score is a star, which reads as 0", "*", "3", -1},
        {"scored hole, blank figure", "4", "", 0},
        {"scored hole, star figure", "4", "*", -1},
        {"scored hole, star figure with spaces", "4", " *", -1},
        {"scored hole", "4", "3", 3},
        {"scored hole, figure rounds half to even", "4", ".5", 0},
        {"negative score counts as a score", "-2", "3", 3},
        {"score that rounds to 0 still counts as a score", ".4", "3", 3},
    };
    for (const Case& c : cases) {
        // Takes the first hole, the first of the second nine and the last hole the card itself
        // supplies, which are the places where a wrong loop bound would show.
        for (std::size_t k : {std::size_t{0}, std::size_t{9}, std::size_t{17}}) {
            SCOPED_TRACE(std::string(c.name) + ", element " + std::to_string(k));
            const Converted out = convert(round_card()
                                              .set(card3::score, k, c.score)
                                              .set(card3::figure_b, k, c.figure)
                                              .set(card3::figure_d, k, c.figure));
            EXPECT_EQ(out.card.int16(card4::figure_b, k), c.expected);
            EXPECT_EQ(out.card.int16(card4::figure_d, k), c.expected);
        }
    }
}

TEST(ConvertCard, OwnHolesTakeScoreAndFigureCAsTheyRead) {
    // Hole 4 has no score yet keeps its figure_c of 2, unlike figures b and d, which would turn
    // into -1 there. The 11 in the next element shows that a two-digit score is read whole.
    const Converted out = convert(round_card()
                                      .set(card3::score, 3, "")
                                      .set(card3::figure_c, 3, "2")
                                      .set(card3::score, 4, "11"));
    EXPECT_EQ(out.card.int16(card4::score, 3), 0);
    EXPECT_EQ(out.card.int16(card4::figure_c, 3), 2);  // figure_c does not depend on the score
    EXPECT_EQ(out.card.int16(card4::score, 4), 11);
}

TEST(ConvertCard, WithoutAContinuationTheThirdNineIsEmpty) {
    const Converted out = convert(round_card());
    const auto score = elements(out.card, card4::score);
    const auto b = elements(out.card, card4::figure_b);
    const auto c = elements(out.card, card4::figure_c);
    const auto d = elements(out.card, card4::figure_d);
    const auto e = elements(out.card, card4::figure_e);
    // figure_e is expected to be -1 here even though the card is fully scored: it does not depend
    // on what the card holds.
    for (std::size_t k = 0; k < 18; ++k) {
        SCOPED_TRACE("element " + std::to_string(k));
        EXPECT_EQ(score[k], 4);
        EXPECT_EQ(b[k], 2);
        EXPECT_EQ(c[k], 1);
        EXPECT_EQ(d[k], 3);
        EXPECT_EQ(e[k], -1);
    }
    // An absent nine is not uniform: scores and figure_c hold 0, while figures b, d and e hold -1.
    // Code that fills the three groups alike would break this.
    for (std::size_t k = 18; k < 27; ++k) {
        SCOPED_TRACE("element " + std::to_string(k));
        EXPECT_EQ(score[k], 0);
        EXPECT_EQ(b[k], -1);
        EXPECT_EQ(c[k], 0);
        EXPECT_EQ(d[k], -1);
        EXPECT_EQ(e[k], -1);
    }
    // Element 27 stays 0 in the arrays that use -1 for an absent hole as well, so a fill with -1
    // must stop after element 26.
    for (const auto* array : {&score, &b, &c, &d, &e}) {
        EXPECT_EQ((*array)[27], 0);
    }
}

TEST(ConvertCard, AContinuationsFirstNineBecomesHoles19To27) {
    // The continuation's figures follow another rule than the card's own: a missing score does not
    // turn figures b and d into -1. The changes avoid holes 1 and 10, which decide whether the
    // follower is merged at all.
    const Card3 follower = continuation()
                               .set(card3::score, 2, "")  // blank score: figures still count
                               .set(card3::figure_b, 2, "3")
                               .set(card3::figure_d, 2, "")
                               .set(card3::score, 3, "0")
                               .set(card3::figure_b, 3, "*")
                               .set(card3::figure_d, 3, " 9")
                               .set(card3::figure_c, 4, "-2")
                               .set(card3::score, 8, "6");
    const Converted out = convert(round_card(), follower);
    ASSERT_TRUE(out.merged);
    const auto score = elements(out.card, card4::score);
    const auto b = elements(out.card, card4::figure_b);
    const auto c = elements(out.card, card4::figure_c);
    const auto d = elements(out.card, card4::figure_d);
    // Element 2 has a blank score, so the score is 0, but its figure_b of 3 is kept and its blank
    // figure_d reads as 0. Element 3 has a score of 0 with a star in figure_b, which gives -1, and
    // ' 9' in figure_d, which gives 9. The remaining entries are the fixture's values apart from
    // the -2 and the final 6.
    const std::array<std::int16_t, 9> expected_score{5, 5, 0, 0, 5, 5, 5, 5, 6};
    const std::array<std::int16_t, 9> expected_b{6, 6, 3, -1, 6, 6, 6, 6, 6};
    const std::array<std::int16_t, 9> expected_c{7, 7, 7, 7, -2, 7, 7, 7, 7};
    const std::array<std::int16_t, 9> expected_d{8, 8, 0, 9, 8, 8, 8, 8, 8};
    for (std::size_t j = 0; j < 9; ++j) {
        SCOPED_TRACE("follower element " + std::to_string(j));
        EXPECT_EQ(score[18 + j], expected_score[j]);
        EXPECT_EQ(b[18 + j], expected_b[j]);
        EXPECT_EQ(c[18 + j], expected_c[j]);
        EXPECT_EQ(d[18 + j], expected_d[j]);
    }
    for (std::size_t k = 0; k < 18; ++k) {
        EXPECT_EQ(score[k], 4) << "element " << k;  // the card's own holes are its own
    }
    // The third name is the continuation's first name, trimmed from '  WEST  ' and padded again to
    // 20; the card's own first name is not replaced by it.
    EXPECT_EQ(out.card.text(card4::nine_name3), "WEST" + std::string(16, ' '));
    EXPECT_EQ(out.card.text(card4::nine_name1), "OUT" + std::string(17, ' '));
}

// ---------------------------------------------------------------------------------------
// Totals, counts

TEST(ConvertCard, MergedTotalsAreSummedOnTheNumbersAndRoundedOnce) {
    struct Case {
        std::string_view name;
        const Field& from;
        std::string own;
        std::string added;
        const Field& to;
        std::int16_t expected;
    };
    // Sums are formed before rounding. For total1, 0.5 + 0.5 is 1, while rounding each part first
    // would give 0 + 0. For total2, 1.5 + 1 is 2.5 and goes to 2, where rounding first would give
    // 3. In total3 and total4 a star on the card itself decides the result as -1, whereas a star
    // on the continuation just adds nothing.
    const Case cases[] = {
        {"total1", card3::total1, "50", "40", card4::total1, 90},
        {"total1 halves add up before rounding", card3::total1, "0.5", "0.5", card4::total1, 1},
        {"total1 stars read as 0", card3::total1, "*", "5", card4::total1, 5},
        {"total2 halves", card3::total2, "1.5", "1", card4::total2, 2},
        {"total3", card3::total3, "30", "12", card4::total3, 42},
        {"total3 star in the card", card3::total3, "*", "12", card4::total3, -1},
        {"total3 star in the continuation", card3::total3, "30", "*", card4::total3, 30},
        {"total3 stars in both", card3::total3, "*", "*", card4::total3, -1},
        {"total3 star in the continuation keeps own rounding", card3::total3, "2.5", "*",
         card4::total3, 2},
        {"total4", card3::total4, "100", "50", card4::total4, 150},
        {"total4 star in the card", card3::total4, " *", "50", card4::total4, -1},
        {"total4 star in the continuation", card3::total4, "100", "*  ", card4::total4, 100},
        {"total4 halves", card3::total4, "0.5", "2", card4::total4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted out =
            convert(round_card().set(c.from, c.own), continuation().set(c.from, c.added));
        // Without a merge the result would be the card's own total, so the number below would be
        // checked against the wrong rule. The test stops here instead.
        ASSERT_TRUE(out.merged);
        EXPECT_EQ(out.card.int16(c.to), c.expected);
    }
}

TEST(ConvertCard, MergedAdjustedTotalAddsTheContinuationsTotal2LessHalfTheAllowance) {
    struct Case {
        std::string_view name;
        std::string adjusted_total;
        std::string added_total2;
        std::string allowance;
        std::int16_t expected;
    };
    // The sum is the card's adjusted total plus the continuation's total2 minus half the card's
    // allowance, rounded once at the end. With 70, 40 and 15 that is 102.5, which goes to 102;
    // with 13 it is 103.5, which goes to 104. The continuation carries an allowance of 99, which
    // would pull the results far off if it were used by mistake.
    const Case cases[] = {
        {"102.5 goes to even below", "70", "40", "15", 102},
        {"103.5 goes to even above", "70", "40", "13", 104},
        {"no allowance", "70", "40", "", 110},
        {"half allowance that is not whole", "70", "40", ".5", 110},  // 109.75
        {"negative allowance adds", "70", "40", "-4", 112},
        {"fractions meet before rounding", "1.5", "1.5", "1", 2},  // 3 - 0.5 = 2.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Converted out = convert(round_card()
                                          .set(card3::adjusted_total, c.adjusted_total)
                                          .set(card3::allowance, c.allowance),
                                      continuation().set(card3::total2, c.added_total2));
        ASSERT_TRUE(out.merged);
        EXPECT_EQ(out.card.int16(card4::adjusted_total), c.expected);
    }
}

TEST(ConvertCard, CountsNinesAndHolesPlayedFromTheFinishedScores) {
    // The two counts use different tests on the stored scores, so the cases set them against each
    // other: holes_played counts scores above 0, while nines asks whether given holes differ from
    // 0.
    struct Case {
        std::string_view name;
        std::function<void(Card3Builder&)> change_card;
        bool with_continuation;
        std::int16_t nines;
        std::int16_t holes_played;
    };
    // A tenth score of 0 gives one nine even when a continuation was merged: that case has 1 nine
    // but 17 + 9 = 26 holes. A tenth score of -1 still makes two nines but is not a hole played,
    // giving 17. '.5' rounds to 0 before the counts are taken, so it ends up as one nine.
    const Case cases[] = {
        {"18 holes", [](Card3Builder&) {}, false, 2, 18},
        {"27 holes", [](Card3Builder&) {}, true, 3, 27},
        {"no scores", [](Card3Builder& c) { c.set_all(card3::score, ""); }, false, 1, 0},
        {"front nine only",
         [](Card3Builder& c) {
             // Runs to element 18 so that the whole second half of the array is blank, including
             // the element that is not read.
             for (std::size_t k = 9; k < 19; ++k)
                 c.set(card3::score, k, "");
         },
         false, 1, 9},
        {"tenth hole blank, continuation merged",
         [](Card3Builder& c) { c.set(card3::score, 9, ""); }, true, 1, 26},
        {"negative tenth hole counts for nines, not for holes played",
         [](Card3Builder& c) { c.set(card3::score, 9, "-1"); }, false, 2, 17},
        {"tenth hole rounds to 0", [](Card3Builder& c) { c.set(card3::score, 9, ".5"); }, false, 1,
         17},
        {"unread element 18 is not counted", [](Card3Builder& c) { c.set(card3::score, 18, "9"); },
         false, 2, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Card3Builder card = round_card();
        c.change_card(card);
        const Converted out = c.with_continuation ? convert(card, continuation()) : convert(card);
        // Makes sure that the case ran with or without a merge as intended, since the counts
        // depend on it.
        ASSERT_EQ(out.merged, c.with_continuation);
        EXPECT_EQ(out.card.int16(card4::nines), c.nines);
        EXPECT_EQ(out.card.int16(card4::holes_played), c.holes_played);
    }
}

// ---------------------------------------------------------------------------------------
// What is read, what is left alone

TEST(ConvertCard, FieldsNeverReadChangeNothing) {
    struct Case {
        std::string_view name;
        std::function<void(Card3Builder&)> change_card;
        std::function<void(Card3Builder&)> change_follower;
    };
    const auto none = [](Card3Builder&) {};
    // The unread fields mostly get texts that would show at once if they were used: '9E9' is far
    // too large for a 16-bit integer and '1E999' for a double, so reading them would throw, and
    // the milder texts would alter the record.
    const Case cases[] = {
        {"spare and trailer",
         [](Card3Builder& c) { c.set(card3::spare, "\x01").set(card3::trailer, "9E9"); }, none},
        {"element 18 of the per-hole arrays",
         [](Card3Builder& c) {
             c.set(card3::score, 18, "9")
                 .set(card3::figure_b, 18, "9E9")
                 .set(card3::figure_c, 18, "9")
                 .set(card3::figure_d, 18, "9");
         },
         none},
        {"entry 3",
         [](Card3Builder& c) {
             // Just the first three entries are carried over. The fourth exists in both layouts,
             // but its text and value must not reach the record.
             c.set(card3::entry_name, 3, "zzz").set(card3::entry_value, 3, "9E9");
         },
         none},
        {"the continuation's own adjusted total, allowance, rates, remarks, second nine and "
         "entries",
         none,
         [](Card3Builder& f) {
             f.set(card3::adjusted_total, "9E9")
                 .set(card3::allowance, "9")
                 .set(card3::rate1, "1E999")
                 .set(card3::rate2, "1E39")
                 .set(card3::remarks, "x")
                 .set(card3::nine_name2, "y")
                 .set(card3::code, "9")
                 .set_all(card3::entry_name, "e")
                 .set_all(card3::entry_value, "9E9");
         }},
        {"the continuation's second nine", none,
         [](Card3Builder& f) {
             // Starts at element 10, not 9, because the tenth hole is read to decide the merge; a
             // 9 there would make the follower an ordinary card and the comparison would be with
             // the wrong record.
             for (std::size_t k = 10; k < 19; ++k) {
                 f.set(card3::score, k, "9")
                     .set(card3::figure_b, k, "9E9")
                     .set(card3::figure_c, k, "99")
                     .set(card3::figure_d, k, "*");
             }
         }},
    };
    // A merged pair serves as the reference, so fields of both cards are in play when an unread
    // one is changed.
    const Converted reference = convert(round_card(), continuation());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Card3Builder card = round_card();
        Card3Builder follower = continuation();
        c.change_card(card);
        c.change_follower(follower);
        const Converted out = convert(card, follower);
        EXPECT_EQ(out.merged, reference.merged);
        // Compares whole images, so a change in a part of the record that no single check names is
        // caught as well.
        EXPECT_EQ(out.card.image(), reference.card.image());
    }
}

TEST(ConvertCard, AFollowerThatIsNoContinuationIsNotConverted) {
    // Same date and place, but the tenth hole is played. Its other texts would fail if
    // they were read as numbers: only score[0] and score[9] are.
    const Card3 follower = Card3Builder('9')
                               .date("1995", "04", "12")
                               .set(card3::place, green)
                               .set(card3::total4, "1E999")
                               .set(card3::rate1, "1E999");
    // With '9' as the fill, the tenth hole reads as played, so the pair fails at that condition
    // although date, place and first hole agree. The oversized total4 and rate1 would throw if the
    // conversion read the follower's other fields before deciding.
    const Converted out = convert(round_card(), follower);
    EXPECT_FALSE(out.merged);
    // A rejected follower must leave no trace: the record equals the one made with no follower at
    // all.
    EXPECT_EQ(out.card.image(), convert(round_card()).card.image());
}

TEST(ConvertCard, LeavesTheNeverAssignedPartsAndCarriesNothingToTheNextCard) {
    // The same record is passed to two conversions in a row, which is what a caller that keeps one
    // buffer would do.
    Card4 reused;
    // A merged card with values everywhere, then a plain card in the same buffer.
    const Card3 follower = continuation();
    ASSERT_TRUE(convert_card(Card3(round_card()), follower, reused));
    // The second card is chosen to be poor in values: no first name, no scores, a star in total3
    // and no follower. Anything left over from the merged record, such as the third nine or its
    // name, would stand out.
    const Card3 plain =
        round_card().set(card3::nine_name1, "").set_all(card3::score, "").set(card3::total3, "*");
    convert_card(plain, Card3View(), reused);
    // The helper converts the same card into a new record, so equal images prove that the earlier
    // contents had no influence.
    EXPECT_EQ(reused.image(), convert(plain).card.image());

    for (const Field* field :
         {&card4::score, &card4::figure_b, &card4::figure_c, &card4::figure_d, &card4::figure_e}) {
        EXPECT_EQ(reused.int16(*field, 27), 0) << field->name;
    }
    // Never assigned means zero bytes, not spaces. This sets the fourth entry's name apart from a
    // blank text that was converted, which would be filled with spaces.
    EXPECT_EQ(reused.text(card4::entry_name, 3), std::string(18, '\0'));
    EXPECT_EQ(reused.int16(card4::entry_value, 3), 0);
}

TEST(ConvertCard, WritesLittleEndianValuesAtTheRecordsOffsets) {
    // 258 is 0x0102, two different bytes, so a swapped byte order cannot pass unnoticed.
    const Converted out = convert(round_card().set(card3::code, "1").set(card3::total4, "258"));
    // The cast is needed because plain char may be signed; a stored 0xFF would then read as -1 and
    // not equal 0xFF.
    const auto byte = [&](std::size_t offset) {
        return static_cast<unsigned char>(out.card.image()[offset]);
    };
    EXPECT_EQ(std::string(out.card.image().data(), 3), "KQ4");
    EXPECT_EQ(byte(3), 0x01);  // code
    EXPECT_EQ(byte(4), 0x00);
    EXPECT_EQ(byte(565), 0x02);  // total4 = 0x0102
    EXPECT_EQ(byte(566), 0x01);
    EXPECT_EQ(byte(567), 0xFF);  // total5 = -1
    EXPECT_EQ(byte(568), 0xFF);
    // The array starts at byte 415 with two bytes per element, so element 27 begins at 415 + 54 =
    // 469, the offset checked next.
    EXPECT_EQ(byte(415), 0xFF);  // figure_e[0] = -1
    EXPECT_EQ(byte(469), 0x00);  // figure_e[27] never set
    EXPECT_EQ(byte(475), 0x00);  // rate2 "*" = -1.0 = 00 00 80 BF
    EXPECT_EQ(byte(477), 0x80);
    EXPECT_EQ(byte(478), 0xBF);
}

// ---------------------------------------------------------------------------------------
// Failures

TEST(ConvertCard, AValueThatDoesNotFitNamesTheFieldTheCardAndTheText) {
    // Holds what a failure must report. Element counts from 0 and is set for array fields, while
    // hole counts from 1 and is set for per-hole values alone, so an entry has an element but no
    // hole.
    struct Case {
        std::string_view name;
        std::function<void(Card3Builder&)> change_card;
        std::function<void(Card3Builder&)> change_follower;  // none: the card stands alone
        FailureKind kind;
        std::string field;
        std::optional<std::size_t> element;
        std::optional<std::int64_t> hole;  // for a per-hole value, from 1
        std::int64_t record;
        std::string text;
    };
    // The two do different jobs. This one keeps the follower exactly as the fixture makes it and
    // so asks for a merge; the empty function below means that no follower is passed at all.
    const auto unchanged = [](Card3Builder&) {};
    const std::function<void(Card3Builder&)> none;
    // Record 12 is the card and 13 the follower, so the number shows which card is blamed. The
    // text is the full raw field, padding included, hence '1E39 ' with its space and the NUL and
    // high byte kept as they are. A follower's hole is numbered on its own card: element 2 is
    // reported as hole 3, not as hole 21 of the merged record.
    const Case cases[] = {
        {"integer above 16 bits",
         [](Card3Builder& c) { c.set(card3::total4, "99999"); },
         none,
         FailureKind::card_beyond_int16,
         "total4",
         {},
         {},
         12,
         "99999"},
        {"integer below 16 bits",
         [](Card3Builder& c) { c.set(card3::total4, "-33E3"); },
         none,
         FailureKind::card_beyond_int16,
         "total4",
         {},
         {},
         12,
         "-33E3"},
        {"a hole's value", [](Card3Builder& c) { c.set(card3::figure_b, 3, "9E9"); }, none,
         FailureKind::card_beyond_int16, "figure_b", 3, 4, 12, "9E9"},
        {"the first hole", [](Card3Builder& c) { c.set(card3::figure_b, 0, "9E9"); }, none,
         FailureKind::card_beyond_int16, "figure_b", 0, 1, 12, "9E9"},
        {"an entry: an element, not a hole",
         [](Card3Builder& c) { c.set(card3::entry_value, 1, "9E9"); },
         none,
         FailureKind::card_beyond_int16,
         "entry_value",
         1,
         {},
         12,
         "9E9"},
        {"real too large for a single",
         [](Card3Builder& c) { c.set(card3::rate1, "1E39"); },
         none,
         FailureKind::card_beyond_real32,
         "rate1",
         {},
         {},
         12,
         "1E39 "},
        {"number beyond a double",
         [](Card3Builder& c) { c.set(card3::rate2, "1E999"); },
         none,
         FailureKind::card_number_beyond_real64,
         "rate2",
         {},
         {},
         12,
         "1E999"},
        {"bytes that are not printable",
         [](Card3Builder& c) { c.set(card3::total4, "9E9\0\x82"s); },
         none,
         FailureKind::card_beyond_int16,
         "total4",
         {},
         {},
         12,
         "9E9\0\x82"s},
        {"the continuation's own value names the continuation and its hole", unchanged,
         [](Card3Builder& f) { f.set(card3::figure_b, 2, "9E9"); }, FailureKind::card_beyond_int16,
         "figure_b", 2, 3, 13, "9E9"},
        {"the continuation's total read for a sum",
         unchanged,
         [](Card3Builder& f) { f.set(card3::total4, "1E999"); },
         FailureKind::card_number_beyond_real64,
         "total4",
         {},
         {},
         13,
         "1E999"},
        {"a merged sum names both cards",
         [](Card3Builder& c) { c.set(card3::total1, "300"); },
         [](Card3Builder& f) { f.set(card3::total1, "9E4"); },
         FailureKind::merged_sum_beyond_int16,
         "total1",
         {},
         {},
         12,
         "300"},
        {"a merged adjusted total names both cards",
         [](Card3Builder& c) { c.set(card3::adjusted_total, "9E4"); },
         unchanged,
         FailureKind::merged_adjusted_total_beyond_int16,
         "adjusted_total",
         {},
         {},
         12,
         "9E4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Card3Builder card = round_card();
        Card3Builder follower = continuation();
        c.change_card(card);
        std::optional<Card3> follower_card;
        // An empty std::function tests as false, and the follower then stays absent, which makes
        // the card stand alone.
        if (c.change_follower) {
            c.change_follower(follower);
            follower_card = follower;
        }
        try {
            convert(card, follower_card, CardOrigin{12, 13});
            // Reached when nothing was thrown. It records the failure without leaving the loop, so
            // the remaining cases still run.
            ADD_FAILURE() << "no CardError";
        } catch (const CardError& error) {
            const Failure& failure = error.failure();
            // The message is added to the output because a wrong kind is easier to trace with the
            // error's own words beside it.
            EXPECT_EQ(failure.kind, c.kind) << error.what();
            EXPECT_EQ(error.field(), c.field);
            EXPECT_EQ(failure.element, c.element);
            EXPECT_EQ(failure.hole, c.hole);
            EXPECT_EQ(error.record(), c.record);
            EXPECT_EQ(error.text(), c.text);
            // The card as the user finds it in the version-3 program.
            ASSERT_TRUE(failure.card_date_place);
            EXPECT_EQ(failure.card_date_place->year, "1995");
            EXPECT_EQ(failure.card_date_place->month, "04");
            EXPECT_EQ(failure.card_date_place->day, "12");
            // Trimmed before comparing, so the check holds whether or not the reported place still
            // has the padding of its field.
            EXPECT_EQ(trim_spaces(failure.card_date_place->place), green);
        }
    }
}

TEST(ConvertCard, AMergedFailureKeepsBothCardsTexts) {
    // The builders are stored by value, so each case owns the two cards it describes.
    struct Case {
        std::string_view name;
        Card3Builder card;
        Card3Builder follower;
        std::string follower_text;
        std::string third_text;  // the allowance, for the adjusted total
        double value;
    };
    // The first sum is 300 + 90000 = 90300. The second is 90000 + 40 - 15 / 2 = 90032.5, which
    // also shows that the value is reported before rounding. There the follower's text is its
    // total2, '40 ' at full width, and not its adjusted total, because total2 is what was added.
    const Case cases[] = {
        {"a sum", round_card().set(card3::total2, "300"), continuation().set(card3::total2, "9E4"),
         "9E4", "", 90300},
        {"the adjusted total", round_card().set(card3::adjusted_total, "9E4"), continuation(),
         "40 ", "15", 90032.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            convert(c.card, Card3(c.follower), CardOrigin{7, 8});
            ADD_FAILURE() << "no CardError";
        } catch (const CardError& error) {
            EXPECT_EQ(error.follower_record(), 8);
            EXPECT_EQ(error.follower_text(), c.follower_text);
            EXPECT_EQ(error.failure().third_text, c.third_text);
            // Exact comparison of doubles is fine here, since 90300 and 90032.5 both have exact
            // binary forms.
            EXPECT_EQ(error.failure().value, c.value);
        }
    }
}

TEST(ConvertCard, ACardOfUnknownRecordIsSaidToBeSo) {
    try {
        // No origin is given, so the default one applies. The error must still name its field,
        // with record 0 standing for an unknown position.
        convert(round_card().set(card3::total4, "99999"));
        FAIL() << "no CardError";
    } catch (const CardError& error) {
        EXPECT_EQ(error.record(), 0);
        EXPECT_EQ(error.field(), "total4");
    }
}

TEST(ConvertCard, AValueThatIsNotUsedCannotFail) {
    // The checked field and element are named apart from the changes, because a case may alter one
    // or both cards and look at a single result.
    struct Case {
        std::string_view name;
        std::function<void(Card3Builder&)> change_card;
        std::function<void(Card3Builder&)> change_follower;
        const Field& checked;
        std::size_t element;
        std::int16_t expected;
    };
    const auto none = [](Card3Builder&) {};
    // An oversized text may fail the conversion just when its value is needed. A hole without a
    // score settles figure_b as -1 before its text matters, and a star on the card settles total3
    // and total4 before the continuation's text does. In the last case 9E9 + -9E9 is 0, so the
    // range check has to apply to the sum and not to its parts.
    const Case cases[] = {
        {"figure_b of a hole without a score",
         [](Card3Builder& c) { c.set(card3::score, 5, "").set(card3::figure_b, 5, "9E9"); }, none,
         card4::figure_b, 5, -1},
        {"figure_b of a hole whose score reads as 0",
         [](Card3Builder& c) { c.set(card3::score, 6, "0").set(card3::figure_b, 6, "9E9"); }, none,
         card4::figure_b, 6, -1},
        {"figure_b of a hole marked with a star",
         [](Card3Builder& c) { c.set(card3::score, 7, "*").set(card3::figure_b, 7, "9E9"); }, none,
         card4::figure_b, 7, -1},
        {"the continuation's total3 when the card's is a star",
         [](Card3Builder& c) { c.set(card3::total3, "*"); },
         [](Card3Builder& f) { f.set(card3::total3, "9E9"); }, card4::total3, 0, -1},
        {"the continuation's total4 when the card's is a star",
         [](Card3Builder& c) { c.set(card3::total4, "*"); },
         [](Card3Builder& f) { f.set(card3::total4, "1E999"); }, card4::total4, 0, -1},
        {"the card's total3 when the continuation's is a star makes the value",
         [](Card3Builder& c) { c.set(card3::total3, "30"); },
         [](Card3Builder& f) { f.set(card3::total3, "*"); }, card4::total3, 0, 30},
        {"a total that does not fit alone but does once summed",
         [](Card3Builder& c) { c.set(card3::total4, "9E9"); },
         [](Card3Builder& f) { f.set(card3::total4, "-9E9"); }, card4::total4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Card3Builder card = round_card();
        Card3Builder follower = continuation();
        c.change_card(card);
        c.change_follower(follower);
        // Declared outside the macro below, whose statement runs in a scope of its own, so that
        // the result can still be checked afterwards.
        Converted out;
        ASSERT_NO_THROW(out = convert(card, follower, CardOrigin{1, 2}));
        EXPECT_EQ(out.card.int16(c.checked, c.element), c.expected);
    }
}

// ---------------------------------------------------------------------------------------
// Property: the merge against a second formulation, written here from the rules alone
// over a small vocabulary of texts that std::strtod reads the same way.

double plain_number(std::string_view text) {
    // Drops spaces anywhere in the text, not just at the ends. This agrees with the conversion for
    // the vocabulary of the property test, whose texts have no inner spaces.
    std::string kept;
    for (char ch : text) {
        if (ch != ' ')
            kept.push_back(ch);
    }
    // A blank and a star are settled here, so std::strtod is not asked to read a text without a
    // number.
    if (kept.empty() || kept == "*")
        return 0;
    return std::strtod(kept.c_str(), nullptr);
}

std::int16_t plain_integer(double value) {
    // The default floating-point mode rounds to nearest, halves to even.
    return static_cast<std::int16_t>(std::nearbyint(value));
}

// The defaults describe part of an unmerged result: scores and figure_c of the third nine are 0.
// Figures b and d need -1 in that case and are filled separately.
struct Merged {
    bool merged = false;
    std::array<std::int16_t, 9> score{}, figure_b{}, figure_c{}, figure_d{};
    std::int16_t total1 = 0, total2 = 0, total3 = 0, total4 = 0, adjusted_total = 0;
    std::int16_t nines = 0, holes_played = 0;
    std::string nine_name3;
};

// States the rules in plain steps without calling the conversion, so that an error in one is
// unlikely to be repeated in the other. It covers the third nine, its name, the totals and the
// counts; the card's own figures are left to the tests above.
Merged expected_merge(const Card3& a, const Card3& f) {
    const auto text = [](const Card3& card, const Field& field, std::size_t k = 0) {
        return card.text(field, k);
    };
    const auto star = [](std::string_view t) {
        // The first and last non-space positions coincide when there is exactly one such
        // character, so ' * ' is a star and '**' is not. A blank text gives npos, which is tested
        // first and keeps the index from being used.
        const auto first = t.find_first_not_of(' ');
        const auto last = t.find_last_not_of(' ');
        return first != std::string_view::npos && first == last && t[first] == '*';
    };
    Merged m;
    // Date and place are compared as unread text and the two holes as unrounded numbers. A score
    // of '.5' in the tenth hole would therefore count as played.
    m.merged = text(a, card3::year) == text(f, card3::year) &&
               text(a, card3::month) == text(f, card3::month) &&
               text(a, card3::day) == text(f, card3::day) &&
               text(a, card3::place) == text(f, card3::place) &&
               plain_number(text(f, card3::score, 0)) != 0 &&
               plain_number(text(f, card3::score, 9)) == 0;
    // Both helpers return unrounded numbers, so the sums below are rounded once, as a whole.
    const auto own = [&](const Field& field) { return plain_number(text(a, field)); };
    const auto added = [&](const Field& field) { return plain_number(text(f, field)); };

    // Starts at zero, so without a merge the last nine elements stay 0 and the count of nines
    // cannot reach three.
    std::array<std::int16_t, 27> scores{};
    for (std::size_t k = 0; k < 18; ++k)
        scores[k] = plain_integer(plain_number(text(a, card3::score, k)));
    m.nine_name3 = std::string(20, ' ');
    if (m.merged) {
        for (std::size_t j = 0; j < 9; ++j) {
            m.score[j] = plain_integer(plain_number(text(f, card3::score, j)));
            // The star is tested before the number because it would otherwise read as 0. The score
            // is not consulted, in contrast to the rule for the card's own holes.
            m.figure_b[j] = star(text(f, card3::figure_b, j))
                                ? -1
                                : plain_integer(plain_number(text(f, card3::figure_b, j)));
            m.figure_c[j] = plain_integer(plain_number(text(f, card3::figure_c, j)));
            m.figure_d[j] = star(text(f, card3::figure_d, j))
                                ? -1
                                : plain_integer(plain_number(text(f, card3::figure_d, j)));
            scores[18 + j] = m.score[j];
        }
        std::string name(text(f, card3::nine_name1));
        // When the name is all spaces the search finds nothing, and the whole text is removed;
        // otherwise the leading spaces go.
        name.erase(0, name.find_first_not_of(' ') == std::string::npos
                          ? name.size()
                          : name.find_first_not_of(' '));
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        m.nine_name3 = name + std::string(20 - name.size(), ' ');
        m.total1 = plain_integer(own(card3::total1) + added(card3::total1));
        m.total2 = plain_integer(own(card3::total2) + added(card3::total2));
        // Uses the follower's total2, not its adjusted total, and the card's own allowance.
        // Halving happens in floating point: 13 takes off 6.5, where integer division would take
        // off 6.
        m.adjusted_total = plain_integer(own(card3::adjusted_total) + added(card3::total2) -
                                         own(card3::allowance) / 2);
    } else {
        m.figure_b.fill(-1);
        m.figure_d.fill(-1);
        m.total1 = plain_integer(own(card3::total1));
        m.total2 = plain_integer(own(card3::total2));
        m.adjusted_total = plain_integer(own(card3::adjusted_total));
    }
    // Pairs each field with the member that receives its result, so both totals pass through the
    // same three branches.
    for (const auto& [field, result] :
         {std::pair{&card3::total3, &m.total3}, std::pair{&card3::total4, &m.total4}}) {
        // The card's own star comes first and wins over anything in the follower. A star in the
        // follower falls through to the last branch, which gives the card's own total, the same as
        // with no merge.
        if (star(text(a, *field))) {
            *result = -1;
        } else if (m.merged && !star(text(f, *field))) {
            *result = plain_integer(own(*field) + added(*field));
        } else {
            *result = plain_integer(own(*field));
        }
    }
    for (std::int16_t s : scores)
        m.holes_played = static_cast<std::int16_t>(m.holes_played + (s > 0 ? 1 : 0));
    // The tenth hole is asked first, so a merged third nine does not count when the second one is
    // missing: scores of 4, 0 and 5 at holes 1, 10 and 19 give 1, not 3.
    m.nines = scores[9] == 0 ? 1 : scores[18] != 0 ? 3 : 2;
    return m;
}

TEST(ConvertCardProperty, MergeAgreesWithASecondFormulation) {
    // A fixed seed keeps runs repeatable with one toolchain. The distribution's mapping and the
    // order in which function arguments are evaluated are not fixed by the language, so another
    // toolchain may draw other cards.
    std::mt19937 random(20240531);
    const auto pick = [&](std::initializer_list<std::string_view> choices) {
        // Both bounds are inclusive, hence the size less one; the list must not be empty. A text
        // listed several times is drawn more often.
        std::uniform_int_distribution<std::size_t> index(0, choices.size() - 1);
        return *(choices.begin() + static_cast<std::ptrdiff_t>(index(random)));
    };
    // Few dates and places, so that most pairs are continuation candidates.
    const auto random_card = [&] {
        Card3Builder card;
        // The odd choices differ in bytes but not always in meaning: '4' and '04' are the same
        // month, and ' Green' is the same place once trimmed. They exercise the raw comparison.
        card.date("1995", pick({"04", "04", "04", "04", "4"}), pick({"12", "12", "12", "12", "13"}))
            .set(card3::place, pick({"Green", "Green", "Green", "Green", " Green"}))
            .set(card3::nine_name1, pick({"", "East", "  West  "}))
            .set(card3::allowance, pick({"", "15", "13", "-3", " 7", "*"}))
            .set(card3::total1, pick({"", "*", "45", "0.5", "1.5", "-3"}))
            .set(card3::total2, pick({"", "*", "40", "0.5", "2.5"}))
            .set(card3::total3, pick({"", "*", " * ", "30", "0.5", "-1"}))
            .set(card3::total4, pick({"", "*", "100", "72.5", "0.5"}))
            .set(card3::adjusted_total, pick({"", "70", "2.5", "*"}));
        // Fills element 18 too, which neither formulation reads, so a conversion that used it
        // would soon disagree.
        for (std::size_t k = 0; k < 19; ++k) {
            card.set(card3::score, k, pick({"", "0", " 4", "5 ", "10", "-1", ".5"}))
                .set(card3::figure_b, k, pick({"", "*", " * ", "3", "12", "-2", "2.5"}))
                .set(card3::figure_c, k, pick({"", "2", ".5", "-1"}))
                .set(card3::figure_d, k, pick({"", "*", "1", "-1", ".5"}));
        }
        // Must follow the loop, which has already given these two holes values. The new choices
        // make the first hole a score in 3 of 5 draws and the tenth empty in 3 of 4, so that
        // enough pairs merge.
        card.set(card3::score, 0, pick({"", "0", "4", " 5", "6 "}))
            .set(card3::score, 9, pick({"", "", "0", "3"}));
        return card.build();
    };
    int merges = 0;
    for (int round = 0; round < 2000; ++round) {
        const Card3 current = random_card();
        const Card3 follower = random_card();
        SCOPED_TRACE("round " + std::to_string(round));
        const Merged expected = expected_merge(current, follower);
        const Converted out = convert(current, follower);
        // Stops at the first disagreement. The trace names the round, and later rounds would
        // mostly repeat the same error.
        ASSERT_EQ(out.merged, expected.merged);
        merges += out.merged ? 1 : 0;
        // The record keeps the continuation's holes at elements 18 to 26, whereas the expected
        // arrays start at 0.
        for (std::size_t j = 0; j < 9; ++j) {
            ASSERT_EQ(out.card.int16(card4::score, 18 + j), expected.score[j]) << "j=" << j;
            ASSERT_EQ(out.card.int16(card4::figure_b, 18 + j), expected.figure_b[j]) << "j=" << j;
            ASSERT_EQ(out.card.int16(card4::figure_c, 18 + j), expected.figure_c[j]) << "j=" << j;
            ASSERT_EQ(out.card.int16(card4::figure_d, 18 + j), expected.figure_d[j]) << "j=" << j;
        }
        ASSERT_EQ(out.card.int16(card4::total1), expected.total1);
        ASSERT_EQ(out.card.int16(card4::total2), expected.total2);
        ASSERT_EQ(out.card.int16(card4::total3), expected.total3);
        ASSERT_EQ(out.card.int16(card4::total4), expected.total4);
        ASSERT_EQ(out.card.int16(card4::adjusted_total), expected.adjusted_total);
        ASSERT_EQ(out.card.int16(card4::nines), expected.nines);
        ASSERT_EQ(out.card.int16(card4::holes_played), expected.holes_played);
        ASSERT_EQ(out.card.text(card4::nine_name3), expected.nine_name3);
    }
    // The vocabulary is meant to merge often and not always.
    EXPECT_GT(merges, 200);
    // Two cards agree on month, day or place with chance 17/25 each, and the holes allow a merge
    // with 3/5 and 3/4, so about 283 of the 2000 rounds should merge. The limits leave room for
    // other random draws while still catching a vocabulary that stops exercising one of the two
    // paths.
    EXPECT_LT(merges, 1800);
}

}  // namespace
}  // namespace kqv
