/*
 * Checks how cards are put in date order, from the 32-bit key of a single card, through the stable
 * ordering of a list of keys, to sort_by_date over the joined bytes of many cards. Cases are
 * written as Date texts, which cards_of turns into labelled cards and images_of into one byte
 * string; record_order then sorts and shifts the indices to record numbers from 1. Fixed tables
 * cover the edge inputs. The random tests use fixed seeds, and check either rules that the result
 * must obey or an answer worked out in another way.
 */
#include "conversion/sort_by_date.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/card_builders.h"
#include "failures/errors.h"

namespace kqv {
namespace {

using namespace std::string_literals;
using test::Card3Builder;

// The parts are texts, not numbers, so that a case can give blanks, letters, signs or exponents
// exactly as a card would store them.
struct Date {
    std::string year;
    std::string month;
    std::string day;
};

// A card of the given date whose remarks say which it is; its never-read bytes are
// set too, so that a whole-image comparison shows they travel with it.
Card3 dated(const Date& date, int label) {
    // The s suffix keeps the NUL and the z after it in the trailer; a plain literal read as a C
    // string would end at the NUL. The score takes the label modulo 100 to stay within two digits,
    // so cards 1 and 101 both get "1" there and differ in their remarks.
    return Card3Builder()
        .date(date.year, date.month, date.day)
        .set(card3::remarks, "card " + std::to_string(label))
        .set(card3::spare, "\x01")
        .set(card3::trailer, "\xff\0z"s)
        .set(card3::score, 18, std::to_string(label % 100));
}

std::vector<Card3> cards_of(const std::vector<Date>& dates) {
    std::vector<Card3> cards;
    for (const Date& date : dates) {
        // The size is read before the card is added, so labels run from 1 and agree with the
        // record numbers in the expected orders.
        cards.push_back(dated(date, static_cast<int>(cards.size()) + 1));
    }
    return cards;
}

// The cards in the order of the record numbers (from 1).
std::vector<Card3> picked(const std::vector<Card3>& cards,
                          const std::vector<std::int32_t>& numbers) {
    std::vector<Card3> result;
    // Numbers start at 1. A 0 would wrap to the largest size_t in the cast, and at would then
    // throw instead of reading outside the vector.
    for (std::int32_t number : numbers)
        result.push_back(cards.at(static_cast<std::size_t>(number - 1)));
    return result;
}

bool same_cards(const std::vector<Card3>& a, const std::vector<Card3>& b) {
    // With both end iterators given, lists of different lengths compare unequal instead of reading
    // past the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Card3& x, const Card3& y) { return x.image() == y.image(); });
}

// ---------------------------------------------------------------------------------------
// Date key

TEST(DateKey, JoinsThePaddedYearMonthAndDay) {
    struct Case {
        std::string_view name;
        Date date;
        std::int32_t expected;
    };
    // The expected keys follow from joining the parts as digits. "19.5" becomes 20, which gives 20
    // 01 01, or 200101; "&H10" is 16, which gives 160101; "9E4" is 90000, which gives 900000101. A
    // minus in the year covers the whole number: -1, 05, 03 gives -(10000 + 503) = -10503.
    const Case cases[] = {
        {"month stored as a digit and a space", {"1995", "4", "12"}, 19950412},
        {"month stored as a space and a digit", {"1995", " 4", "12"}, 19950412},
        {"short year is padded", {" 995", "01", "02"}, 9950102},
        {"all blank", {"", "", ""}, 0},
        {"letters read as 0", {"ABCD", "xy", "z"}, 0},
        {"star", {"*", "*", "*"}, 0},
        {"NUL bytes read as 0", {"\0\0\0\0"s, "\0\0"s, "\0\0"s}, 0},
        {"year with a half rounds to even", {"19.5", "01", "01"}, 200101},
        {"day with a half rounds to even", {"2000", "01", ".5"}, 20000100},
        {"month above 12 is kept", {"2000", "99", "99"}, 20009999},
        {"hexadecimal year", {"&H10", "1", "1"}, 160101},
        {"year of five digits", {"9E4", "01", "01"}, 900000101},
        {"largest year that fits", {"2E5", "12", "31"}, 2000001231},
        {"negative year gives a negative key", {"-1", "05", "03"}, -10503},
        // "1995" "-01" "03" joined is "1995-0103", whose leading number is 1995.
        {"negative month ends the number", {"1995", "-1", "03"}, 1995},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(date_key(Card3Builder().date(c.date.year, c.date.month, c.date.day)), c.expected);
    }
}

// Months and days run from 0 to 99, beyond any calendar, because the key only places digits. The
// largest key here is 99999999, well inside 32 bits.
TEST(DateKey, IsYearMonthDayInDecimalForWholeFields) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> year(0, 9999);
    std::uniform_int_distribution<int> two_digits(0, 99);
    std::uniform_int_distribution<int> layout(0, 2);
    // The same number stored flush left, flush right or with leading zeros.
    const auto stored = [&](int number, std::size_t width) {
        // The width must be at least the number of digits, or the subtraction below would wrap.
        // The ranges above ensure it: at most four digits for a year and two for the others.
        std::string digits = std::to_string(number);
        switch (layout(random)) {
            case 0:
                return digits;
            case 1:
                return std::string(width - digits.size(), ' ') + digits;
            default:
                return std::string(width - digits.size(), '0') + digits;
        }
    };
    for (int i = 0; i < 5000; ++i) {
        // These draws happen from left to right. The stored calls in the next statement may run in
        // any order, which can change the layouts but not the expected key.
        const int y = year(random), m = two_digits(random), d = two_digits(random);
        const Card3 card = Card3Builder().date(stored(y, 4), stored(m, 2), stored(d, 2));
        ASSERT_EQ(date_key(card), y * 10000 + m * 100 + d) << y << "-" << m << "-" << d;
    }
}

TEST(DateKey, AKeyBeyond32BitsFailsNamingTheDate) {
    // "3E5" is 300000, so its key would be 3000000101, above the 32-bit maximum of 2147483647,
    // while 2E5 with 12 and 31 still fits in the table above.
    const Date cases[] = {{"3E5", "01", "01"}, {"1E9", "01", "01"}, {"9E99", "", ""}};
    for (const Date& date : cases) {
        SCOPED_TRACE(date.year);
        try {
            date_key(Card3Builder().date(date.year, date.month, date.day));
            // Reached only when date_key returns; without this line a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "no OverflowError";
        } catch (const OverflowError& error) {
            const Failure& failure = error.failure();
            EXPECT_EQ(failure.kind, FailureKind::date_key_beyond_32_bits);
            // Only the start is compared, because the text comes back as the card stores it: "1E9"
            // is reported as "1E9 " in the sorting test below.
            EXPECT_TRUE(failure.text.starts_with(date.year)) << failure.text;
            // Must stop the test here when the place is absent, since the next lines dereference
            // it.
            ASSERT_TRUE(failure.card_date_place);
            EXPECT_EQ(failure.card_date_place->year, failure.text);
            EXPECT_EQ(failure.card_date_place->month, failure.other_text);
            EXPECT_EQ(failure.card_date_place->day, failure.third_text);
            EXPECT_TRUE(failure.cause) << "the number that did not fit";
        }
    }
}

// ---------------------------------------------------------------------------------------
// Order of the keys

TEST(DateOrder, PutsEqualKeysInTheirStoredOrder) {
    // Card 2 is the earliest; cards 1 and 3 share a date and keep their order.
    EXPECT_EQ(date_order({19950412, 19950301, 19950412}), (std::vector<std::int32_t>{1, 0, 2}));
    EXPECT_EQ(date_order({}), std::vector<std::int32_t>{});
    // Results are indices from 0. The two -3 keys at 1 and 3 come first, then 0 at 2 and 5 at 0,
    // so keys must compare as signed numbers.
    EXPECT_EQ(date_order({5, -3, 0, -3}), (std::vector<std::int32_t>{1, 3, 2, 0}));
}

// The checks together allow one answer only: each index appears once, keys never fall, and equal
// keys keep rising indices.
TEST(DateOrder, IsAStableAscendingPermutation) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        std::uniform_int_distribution<std::size_t> size(0, 300);
        // Few distinct keys, so many equal ones: near zero, or anywhere in 32 bits (every
        // byte of a key differing), the extremes included.
        std::uniform_int_distribution<std::int32_t> any(std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max());
        std::vector<std::int32_t> pool{std::numeric_limits<std::int32_t>::min(),
                                       std::numeric_limits<std::int32_t>::max()};
        // Adds eleven keys to the two extremes. Even rounds use multiples of 1000 from -2000 to
        // 8000, odd rounds draw from the full range.
        for (int k = -2; k <= 8; ++k)
            pool.push_back(round % 2 == 0 ? k * 1000 : any(random));
        std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
        std::vector<std::int32_t> keys(size(random));
        for (auto& k : keys)
            k = pool[pick(random)];
        const std::vector<std::int32_t> order = date_order(keys);

        ASSERT_EQ(order.size(), keys.size());
        // Sorted as a copy, because the loop below still needs the order itself.
        std::vector<std::int32_t> seen = order;
        std::sort(seen.begin(), seen.end());
        std::vector<std::int32_t> all(keys.size());
        std::iota(all.begin(), all.end(), 0);
        ASSERT_EQ(seen, all) << "not a permutation";
        // Starting at 1 leaves nothing to compare for an empty or single-key round, which the size
        // range allows.
        for (std::size_t i = 1; i < order.size(); ++i) {
            const auto before = static_cast<std::size_t>(order[i - 1]);
            const auto after = static_cast<std::size_t>(order[i]);
            ASSERT_LE(keys[before], keys[after]) << "position " << i;
            if (keys[before] == keys[after]) {
                ASSERT_LT(before, after) << "position " << i;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// The order of whole cards

std::string images_of(const std::vector<Card3>& cards) {
    // The images follow one another with nothing between them, the form in which sort_by_date
    // takes its cards.
    std::string bytes;
    for (const Card3& card : cards)
        bytes.append(card.image().begin(), card.image().end());
    return bytes;
}

// sort_by_date's order as record numbers (from 1).
std::vector<std::int32_t> record_order(const std::vector<Card3>& cards) {
    std::vector<std::int32_t> order = sort_by_date(images_of(cards));
    for (std::int32_t& index : order)
        ++index;
    return order;
}

TEST(SortByDate, OrdersTheCardsStablyByDate) {
    struct Case {
        std::string_view name;
        std::vector<Date> dates;
        std::vector<std::int32_t> expected;  // record numbers before ordering
    };
    // With blank dates the keys are 19950101, 0, 19940101 and 0, so records 2 and 4 lead, followed
    // by 3 and 1. A year of "-1" gives -10101, which sorts even before the 0 of a blank date.
    const Case cases[] = {
        {"worked example",
         {{"1995", "04", "12"}, {"1995", "03", "01"}, {"1995", "04", "12"}},
         {2, 1, 3}},
        {"no cards", {}, {}},
        {"one card", {{"1995", "04", "12"}}, {1}},
        {"all on one date",
         {{"1995", "04", "12"}, {"1995", "04", "12"}, {"1995", "04", "12"}, {"1995", "04", "12"}},
         {1, 2, 3, 4}},
        {"already ascending",
         {{"1994", "12", "31"}, {"1995", "01", "01"}, {"1995", "01", "02"}},
         {1, 2, 3}},
        {"strictly descending",
         {{"1995", "01", "02"}, {"1995", "01", "01"}, {"1994", "12", "31"}},
         {3, 2, 1}},
        {"blank dates first, in their order",
         {{"1995", "01", "01"}, {"", "", ""}, {"1994", "01", "01"}, {"", "", ""}},
         {2, 4, 3, 1}},
        {"a negative key before all",
         {{"1995", "01", "01"}, {"-1", "01", "01"}, {"", "", ""}},
         {2, 3, 1}},
        {"one date stored three ways stays together in order",
         {{"1995", "4", "12"}, {"1995", "04", "11"}, {"1995", " 4", "12"}, {"1995", "04", "12"}},
         {2, 1, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(record_order(cards_of(c.dates)), c.expected);
    }
}

// This is the largest count accepted; one card more fails in the test below. With only 28
// different days, long runs of equal keys put stability to the test at full size.
TEST(SortByDate, Orders32767Cards) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> day(1, 28);
    std::vector<Date> dates(32767);
    for (Date& date : dates)
        date = {"2001", "02", std::to_string(day(random))};
    const std::vector<Card3> cards = cards_of(dates);

    const std::vector<std::int32_t> order = record_order(cards);
    ASSERT_EQ(order.size(), cards.size());
    const std::vector<Card3> sorted = picked(cards, order);
    for (std::size_t i = 1; i < order.size(); ++i) {
        const std::int32_t before = date_key(sorted[i - 1]), after = date_key(sorted[i]);
        // Neighbours must either rise in key or, on the same key, rise in original record number.
        ASSERT_TRUE(before < after || (before == after && order[i - 1] < order[i])) << i;
    }
}

TEST(SortByDate, FailsNamingTheCause) {
    struct Case {
        std::string_view name;
        std::vector<Card3> cards;
        FailureKind kind;
        std::int64_t card;  // from 1; 0 for the whole file
        std::string text;
        std::optional<std::int64_t> count;
        std::optional<std::int64_t> limit;
    };
    // One card above the limit. All are copies with a valid date, so no key can fail in place of
    // the count.
    const std::vector<Card3> too_many(32768, dated({"1995", "01", "01"}, 1));
    // The second case expects card 2, counted from 1, and the year as stored, filled with a blank
    // to four characters. Its count and limit must stay unset.
    const Case cases[] = {
        {"more cards than record numbers go", too_many, FailureKind::too_many_cards_to_order, 0, "",
         32768, 32767},
        {"a key beyond 32 bits",
         cards_of({{"1995", "01", "01"}, {"1E9", "01", "01"}}),
         FailureKind::date_key_beyond_32_bits,
         2,
         "1E9 ",
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            record_order(c.cards);
            ADD_FAILURE() << "no failure";
        } catch (const OverflowError& error) {
            const Failure& failure = error.failure();
            EXPECT_EQ(failure.kind, c.kind) << error.what();
            EXPECT_EQ(failure.card, c.card);
            EXPECT_EQ(failure.text, c.text);
            EXPECT_EQ(failure.count, c.count);
            EXPECT_EQ(failure.limit, c.limit);
        }
    }
}

TEST(SortByDate, AgreesWithAStableSortOfTheWholeCards) {
    std::mt19937 random(5);
    const auto pick = [&](std::initializer_list<std::string_view> choices) {
        std::uniform_int_distribution<std::size_t> index(0, choices.size() - 1);
        return std::string(*(choices.begin() + static_cast<std::ptrdiff_t>(index(random))));
    };
    for (int round = 0; round < 5; ++round) {
        std::vector<Date> dates(400);
        for (Date& date : dates) {
            // These choices make at most 24 different keys (3 years, months 1 and 12, 4 days), so
            // 400 cards are sure to share dates, often stored in different ways.
            date = {pick({"1994", "1995", " 995"}), pick({"1", "01", " 1", "12"}),
                    pick({"1", "02", "30", ""})};
        }
        std::vector<Card3> cards = cards_of(dates);
        const std::vector<std::int32_t> order = record_order(cards);

        // Works the key out by arithmetic, without date_key, so that the two can disagree. stoi
        // skips leading blanks but throws on a blank text, which therefore counts as 0 first.
        const auto whole = [](const Date& date) {
            const auto number = [](const std::string& text) {
                return text.find_first_not_of(' ') == std::string::npos ? 0 : std::stoi(text);
            };
            return number(date.year) * 10000 + number(date.month) * 100 + number(date.day);
        };
        std::vector<std::size_t> expected(cards.size());
        std::iota(expected.begin(), expected.end(), 0);
        // Sorts indices by the source dates; the stable sort keeps ties in card order, as
        // sort_by_date must.
        std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
            return whole(dates[a]) < whole(dates[b]);
        });
        std::vector<Card3> expected_cards;
        for (std::size_t i : expected)
            expected_cards.push_back(cards[i]);
        // Whole images are compared, labels included, so two swapped cards of one date would show.
        ASSERT_TRUE(same_cards(picked(cards, order), expected_cards)) << round;
    }
}

}  // namespace
}  // namespace kqv
