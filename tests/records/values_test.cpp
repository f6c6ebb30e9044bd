/*
 * Pins down how text becomes a number and how a double is narrowed to 16-bit and 32-bit integers
 * and to a single, along with the trimming of spaces and the test for a lone star. Much of it is
 * tables of named cases, with SCOPED_TRACE putting the case in the failure message. text_number
 * and round_half_even are checked first on their own; text_integer is then held to the result of
 * the two chained together. A value outside the target's range must throw OverflowError rather
 * than wrap or become infinite.
 */
#include "records/values.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace kqv {
namespace {

using namespace std::string_literals;

// Blanks, tabs and line feeds are skipped even between digits, and the reading stops at the first
// character that cannot continue the number. Text with no number in front gives 0, not an error.
TEST(TextNumber, ReadsTheLeadingNumber) {
    struct Case {
        std::string_view name;
        // A std::string, built with the s suffix where the text holds NUL bytes: a view made from
        // a plain literal would end at the first NUL.
        std::string text;
        double expected;
    };
    // Hex and octal values that fit 16 bits are taken as signed 16-bit numbers: &H8000 is 32768 -
    // 65536 = -32768. Larger ones are signed 32-bit numbers, so &H10000 stays 65536 while
    // &HFFFFFFFF is -1.
    const Case cases[] = {
        {"empty", "", 0},
        {"two spaces", "  ", 0},
        {"star", "*", 0},
        {"lone point", ".", 0},
        {"lone minus", "-", 0},
        {"letter first", "A5", 0},
        {"leading space", " 7", 7},
        {"leading zero", "07", 7},
        {"blank inside", "1 2", 12},
        {"tab and line feed inside", "1\t2\n3", 123},
        {"negative", "-3", -3},
        {"plus sign", "+3", 3},
        {"point first", ".5", 0.5},
        {"point last", "5.", 5},
        {"trailing space", "72.5 ", 72.5},
        {"exponent", "1E2", 100},
        {"lower-case exponent with sign", "25e-1", 2.5},
        {"D exponent", "1D2", 100},
        {"exponent without digits", "1E", 1},
        {"exponent sign without digits", "1E+", 1},
        {"letter ends it", "12A5", 12},
        {"comma ends it", "1,000", 1},
        {"second point ends it", "1.2.3", 1.2},
        {"trailing minus", "3-", 3},
        {"hex all ones is -1", "&HFFFF", -1},
        {"hex", "&H10", 16},
        {"lower-case hex", "&hff", 255},
        {"octal", "&O17", 15},
        {"hex 16-bit negative", "&H8000", -32768},
        {"hex past 16 bits is 32-bit", "&H10000", 65536},
        {"hex 32-bit negative", "&HFFFFFFFF", -1},
        {"octal 32-bit negative", "&O37777777777", -1},
        {"radix prefix without digits", "&H", 0},
        {"ampersand alone", "&", 0},
        {"signed radix is no number", "-&H10", 0},
        {"double-byte first", "\x82\x50"s, 0},  // full-width digit one
        {"NUL first",
         "\0"s
         "5"s,
         0},
        {"NUL bytes after", "4\0\0"s, 4},
        {"double-byte after stops before its E", "3\x82\x45"s, 3},
        {"underflow reads as zero", "1E-999", 0},
        {"zero with huge exponent", "0E99999", 0},
        {"smallest subnormal", "4.9E-324", 4.9e-324},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is exact, with no tolerance, but it cannot tell 0 from -0.
        EXPECT_EQ(text_number(c.text), c.expected) << "text '" << c.text << "'";
    }
}

TEST(TextNumber, DecimalsRoundCorrectlyToTheNearestDouble) {
    // Each of these needs more than a digit-by-digit accumulation to come out right.
    struct Case {
        std::string_view name;
        std::string text;
        // The expected double as its bit pattern, so that a result one step away fails.
        std::uint64_t bits;
    };
    // 9007199254740993 is 2^53 + 1, midway between the doubles 2^53 (0x4340000000000000) and 2^53
    // + 2 (0x4340000000000001). The tie goes to the even 2^53; a single nonzero digit far behind
    // the point must tip it upwards.
    const Case cases[] = {
        {"one tenth", "0.1", std::bit_cast<std::uint64_t>(0.1)},
        {"long decimal", "3.14159265358979323846264338327950288",
         std::bit_cast<std::uint64_t>(3.141592653589793)},
        // Halfway between two doubles, decided only by the last digit.
        {"just above halfway", "9007199254740993.0000000000000000000001", 0x4340000000000001},
        {"exactly halfway goes to even", "9007199254740993", 0x4340000000000000},
        {"largest double", "1.7976931348623157E308",
         std::bit_cast<std::uint64_t>(std::numeric_limits<double>::max())},
        {"many leading zeros", "0000000000000000000000000000001.5",
         std::bit_cast<std::uint64_t>(1.5)},
        {"nine digits, the point first", ".123456789", std::bit_cast<std::uint64_t>(0.123456789)},
        {"nine digits around the point", "-1234.56789", std::bit_cast<std::uint64_t>(-1234.56789)},
        {"a rate", " 71.3", std::bit_cast<std::uint64_t>(71.3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(text_number(c.text)), c.bits);
    }
}

TEST(TextNumber, FailsBeyondTheRangeOfADouble) {
    // The two radix texts are both 2^32, one more than 32 bits can hold. In the last text the
    // exponent alone would fit, but with the 30 digits before it the value is about 1.2E329.
    for (std::string text : {"1E999", "-1E999", "1.7976931348623159E308", "&H100000000",
                             "&O40000000000", "123456789012345678901234567890E300"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(text_number(text), OverflowError);
    }
}

TEST(RoundHalfEven, RoundsHalvesToEvenAndChecksTheRange) {
    struct Case {
        std::string_view name;
        double value;
        std::int16_t expected;
    };
    const Case cases[] = {
        {"half down to zero", 0.5, 0},
        {"negative half to zero", -0.5, 0},
        {"one and a half up", 1.5, 2},
        {"two and a half down", 2.5, 2},
        {"negative one and a half", -1.5, -2},
        {"below halfway", 2.4999999, 2},
        {"above halfway", 2.5000001, 3},
        {"just below the top", 32767.49, 32767},
        {"bottom half rounds up", -32768.5, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(round_half_even(c.value), c.expected);
    }
    // The range applies to the rounded value: 32767.5 would become 32768 and -32768.51 would
    // become -32769, whereas -32768.5 above goes to the even -32768 and fits. NaN has no integer
    // and fails too.
    for (double outside : {32767.5, -32768.51, 1e300, -1e300, std::nan("")}) {
        SCOPED_TRACE(outside);
        EXPECT_THROW(round_half_even(outside), OverflowError);
    }
}

TEST(RoundHalfEven32, UsesTheThirtyTwoBitRange) {
    EXPECT_EQ(round_half_even_32(19950412.0), 19950412);
    EXPECT_EQ(round_half_even_32(2147483647.49), 2147483647);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int, so its negation would
    // have a wider type.
    EXPECT_EQ(round_half_even_32(-2147483648.5), -2147483647 - 1);
    EXPECT_EQ(round_half_even_32(40000.5), 40000);
    EXPECT_THROW(round_half_even_32(2147483647.5), OverflowError);
    EXPECT_THROW(round_half_even_32(-2147483648.51), OverflowError);
}

std::array<std::uint8_t, 4> little_endian_bytes(float value) {
    // Shifting the bits, rather than copying memory, gives the lowest byte first on a host of
    // either byte order. For -1 the bits are 0xBF800000, hence 00 00 80 BF.
    auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

// text_integer is a shortcut: it must agree with the general reading on every text,
// and fail where it fails.
void expect_text_integer_agrees(std::string_view text) {
    // Stays empty when the general reading overflows, which makes the shortcut's own overflow the
    // expected outcome below. Another kind of exception is not caught and fails the test.
    std::optional<std::int16_t> general;
    try {
        general = round_half_even(text_number(text));
    } catch (const OverflowError&) {
    }
    if (general) {
        EXPECT_EQ(text_integer(text), *general) << "'" << text << "'";
    } else {
        EXPECT_THROW(text_integer(text), OverflowError) << "'" << text << "'";
    }
}

TEST(TextInteger, AgreesWithRoundingTheTextsNumber) {
    // The fractions catch a shortcut that merely cuts: "3.5" must give 4 and "2.5" must give 2.
    // "00032767" is long but still in range, while "32768" is one too many.
    const std::string_view texts[] = {
        "0",     " 12 ",  "007",    "32767", "-32768", "-0",   "1 2",     "",     "  ",
        "-",     "+5",    "\t7",    "2.5",   "3.5",    "-2.5", "1E2",     "&HFF", "12abc",
        "99999", "32768", "-32769", "1E9",   "--1",    "1-",   "00032767"};
    for (const std::string_view text : texts)
        expect_text_integer_agrees(text);
}

// Texts of two and three bytes, nearly every field of a card, are read by a way of their
// own: every two bytes, and every three of the bytes that a number's reading tells apart.
TEST(TextInteger, AgreesOnEveryShortText) {
    // The counters are int because a char could not reach 256 to end the loop.
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second)
            expect_text_integer_agrees(
                std::string{static_cast<char>(first), static_cast<char>(second)});
    }
    // 15 bytes make 3375 texts. Among them are "1E1", which is 10, and "1E5", which is 100000 and
    // must overflow in both readings.
    const std::string_view bytes = " \t-+.*&E0159A\x81\x40";
    for (const char a : bytes) {
        for (const char b : bytes) {
            for (const char c : bytes)
                expect_text_integer_agrees(std::string{a, b, c});
        }
    }
}

TEST(ToFloat32, GivesTheNearestSingle) {
    using Bytes = std::array<std::uint8_t, 4>;
    EXPECT_EQ(little_endian_bytes(to_float32(-1)), (Bytes{0x00, 0x00, 0x80, 0xBF}));
    EXPECT_EQ(little_endian_bytes(to_float32(0.1)), (Bytes{0xCD, 0xCC, 0xCC, 0x3D}));
    EXPECT_EQ(to_float32(16777216.0), 16777216.0f);
    // 2^24 + 1 lies halfway between two singles: the even one (2^24) wins;
    // 2^24 + 3 lies halfway too and goes up to 2^24 + 4.
    EXPECT_EQ(to_float32(16777217.0), 16777216.0f);
    EXPECT_EQ(to_float32(16777219.0), 16777220.0f);
    // Just past halfway rounds away from the even neighbour.
    EXPECT_EQ(to_float32(16777217.000000002), 16777218.0f);
    // Just below halfway between the largest single and 2^128: still finite.
    EXPECT_EQ(to_float32(3.4028235677973362e38), std::numeric_limits<float>::max());
}

TEST(ToFloat32, FailsWhenTooLargeForASingle) {
    // Exactly halfway to 2^128 rounds to the even neighbour, which is infinite.
    for (double value : {1e39, -1e39, 3.4028235677973366e38}) {
        SCOPED_TRACE(value);
        // The third value is the very next double after the 3.4028235677973362e38 that still
        // converts in the test above, so the limit is fixed to a single step.
        EXPECT_THROW(to_float32(value), OverflowError);
    }
}

TEST(TrimSpaces, RemovesOnlySpacesAtTheEnds) {
    struct Case {
        std::string_view name;
        std::string text;
        std::string expected;
    };
    // The double-byte space is 0x81 0x40, neither of which is the space byte 0x20. Its literal is
    // split before "a" because a is a hex digit and would be drawn into the \x40 escape.
    const Case cases[] = {
        {"both ends", "  ab  ", "ab"},
        {"space inside stays", "a b", "a b"},
        {"spaces only", "   ", ""},
        {"NUL stops the removal at the start", "\0  x"s, "\0  x"s},
        {"spaces after a final NUL go", "\0  "s, "\0"s},
        {"tab stays", "\tx ", "\tx"},
        {"double-byte space stays",
         "\x81\x40"
         "a"s,
         "\x81\x40"
         "a"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trim_spaces(c.text), c.expected);
    }
}

TEST(IsStar, IsTheStarAloneAfterTrimming) {
    for (std::string_view yes : {"*", " *", "*  ", "  *  "}) {
        EXPECT_TRUE(is_star(yes)) << "'" << yes << "'";
    }
    // A tab is not trimmed, so "*\t" is no star, and neither is a text that trims to nothing.
    for (std::string_view no : {"**", "* *", "", "   ", "*\t", "x"}) {
        EXPECT_FALSE(is_star(no)) << "'" << no << "'";
    }
}

}  // namespace
}  // namespace kqv
