// Decoding of CP932 texts: the characters of each region of the code page, and the
// replacement of bytes that are not CP932 by U+FFFD.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "system/cp932.h"

namespace kqv {
namespace {

using namespace std::string_literals;

// Each table row gives cp932_to_utf8 a byte string and checks both parts of what comes back, the
// UTF-8 text and the had_invalid flag. The two tests split on that flag: the rows of the first
// decode in full and must leave it false, while each row of the second holds a byte that becomes
// U+FFFD and must set it.
TEST(Cp932, DecodesEachPartOfTheCodePage) {
    struct Case {
        std::string_view name;
        std::string bytes;
        std::string utf8;
    };
    // The NUL row needs its s suffix: "a\0b"s keeps all three bytes, where a string built from the
    // plain literal would end after the a.
    const Case cases[] = {
        {"empty", "", ""},
        {"ASCII", "Green 18", "Green 18"},
        {"0x5C and 0x7E are ASCII, not yen and overline", "\\~", "\\~"},
        {"NUL kept", "a\0b"s, "a\0b"s},
        {"hiragana", "\x82\xA0\x82\xA2", "あい"},
        {"katakana", "\x83\x4A\x83\x93", "カン"},
        {"kanji", "\x8A\xBF\x8E\x9A", "漢字"},
        {"full-width letters", "\x82\x6E\x82\x74\x82\x73", "ＯＵＴ"},
        {"half-width katakana", "\xCA\xDF\xAF\xC4", "ﾊﾟｯﾄ"},
        {"NEC row 13: circled one", "\x87\x40", "①"},
        {"NEC row 13: approximately equal", "\x87\x90", "≒"},
        {"IBM extension: small roman one", "\xFA\x40", "ⅰ"},
        {"NEC-selected IBM extension", "\xED\x40", "纊"},
        // The Windows mappings, where plain Shift-JIS would give U+301C and U+2212.
        {"wave dash as full-width tilde", "\x81\x60", "～"},
        {"minus as full-width hyphen-minus", "\x81\x7C", "－"},
        {"user-defined area to private use", "\xF0\x40", "\uE000"},
        {"mixed with ASCII", "No.\x87\x40 \x83\x52\x81\x5B\x83\x58", "No.① コース"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedText decoded = cp932_to_utf8(c.bytes);
        EXPECT_EQ(decoded.utf8, c.utf8);
        EXPECT_FALSE(decoded.had_invalid);
    }
}

TEST(Cp932, ReplacesBytesThatAreNotCp932AndGoesOn) {
    struct Case {
        std::string_view name;
        std::string bytes;
        std::string utf8;
    };
    // One U+FFFD stands for one byte, and reading resumes at the very next byte: \x85\x40 gives
    // U+FFFD and then "@", because 0x40 is read again as ASCII. The literals with "12" are split
    // because a hex escape takes in every hex digit that follows it.
    const Case cases[] = {
        {"lone lead byte at the end", "Green\x82", "Green\uFFFD"},
        {"lone lead byte alone", "\x82", "\uFFFD"},
        {"trail byte without a lead", "a\x80z", "a\uFFFDz"},
        {"byte that is never CP932", "\xFF\x82\xA0", "\uFFFDあ"},
        // The lead byte alone is replaced; what follows is read afresh.
        {"lead byte before a space", "\x82 x", "\uFFFD x"},
        {"lead byte before a digit",
         "\x82"
         "12",
         "\uFFFD"
         "12"},
        {"unassigned row", "\x85\x40", "\uFFFD@"},
        {"three faults in a row", "\x80\xA0\x81", "\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedText decoded = cp932_to_utf8(c.bytes);
        EXPECT_EQ(decoded.utf8, c.utf8);
        EXPECT_TRUE(decoded.had_invalid);
    }
}

}  // namespace
}  // namespace kqv
