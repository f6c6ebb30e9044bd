// Value operations on the byte strings of both card formats: trimming, the "*" test,
// the numeric reading of a text, and the conversions to the stored number types.
// All work on bytes; Shift-JIS text is never decoded (no byte below 0x40 occurs inside
// a double-byte character, so a scan that stops at such a byte never cuts a character).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "failures/errors.h"

namespace kqv {

// Removes 0x20 bytes at both ends and nothing else: a NUL or a tab stops the removal.
// The double-byte space 0x81 0x40 is not removed.
std::string_view trim_spaces(std::string_view text);

// True when the text, after trim_spaces, is the single byte '*'.
bool is_star(std::string_view text);

namespace detail {
double general_text_number(std::string_view text);
}  // namespace detail

// The leading number of a text, 0 when there is none.
// - Every space, tab and line feed is removed first, wherever it stands ("1 2" is 12).
// - Then the longest prefix of one of these forms is read:
//   * decimal: [+|-] digits with at most one '.', at least one digit, then optionally
//     an exponent 'E', 'e', 'D' or 'd' with an optional sign and at least one digit.
//     The value is the nearest double (correct rounding, independent of the locale).
//   * '&H'/'&h' hexadecimal or '&O'/'&o' octal digits: a value up to 0xFFFF is a 16-bit
//     two's complement number ("&HFFFF" is -1), up to 0xFFFFFFFF a 32-bit one.
// - Double-byte digits are not digits: a double-byte character ends the number.
// Throws OverflowError for a decimal beyond the range of a double, and for a radix
// value beyond 32 bits.
// Inline, since nearly every number of a card is blanks, an optional sign, a few digits
// and perhaps a point, read here directly; the rest takes the general way. Exactly: at
// most 9 digits are an exact double, and so is their power of ten, so one division
// rounds as the general reading does.
inline double text_number(std::string_view text) {
    constexpr double powers_of_ten[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    std::int32_t value = 0;
    int digits = 0;
    int point = -1;  // digits before the point, once there is one
    bool negative = false;
    bool sign_allowed = true;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n')
            continue;
        if (sign_allowed && (c == '-' || c == '+')) {
            negative = c == '-';
        } else if (c >= '0' && c <= '9' && digits < 9) {
            value = value * 10 + (c - '0');
            ++digits;
        } else if (c == '.' && point < 0) {
            point = digits;
        } else {
            return detail::general_text_number(text);
        }
        sign_allowed = false;
    }
    if (digits == 0)
        return sign_allowed ? 0.0 : detail::general_text_number(text);
    double number = static_cast<double>(value);
    if (point >= 0)
        number /= powers_of_ten[digits - point];
    return negative ? -number : number;
}

// Rounds to the nearest integer, a half to the even neighbour (2.5 -> 2, -1.5 -> -2).
// Throws OverflowError when the result lies outside -32768..32767.
std::int16_t round_half_even(double value);

// As round_half_even, for the range of a signed 32-bit integer.
std::int32_t round_half_even_32(double value);

// What plain_integer gives for a text that needs the general reading. (A number, not an
// empty std::optional: that one, stored in three bytes and read back in four, stalls the
// processor at every field.)
inline constexpr std::int32_t not_plain = std::numeric_limits<std::int32_t>::min();

namespace detail {
std::int32_t plain_integer_by_bytes(std::string_view text);
}  // namespace detail

// The integer of a text written as nearly every number of a card is: an optional minus
// and at most five digits making at most 32767, with blanks anywhere (blanks alone read
// as 0). Any other text gives not_plain and needs the general reading.
// Nearly every number is a field of two characters, or of three with a blank at one end
// (a blank anywhere changes nothing): a digit or two, or a minus and a digit, beside
// blanks. Those are read here, inline at every field, where the field's width leaves only
// its own tests; the rest byte by byte.
inline std::int32_t plain_integer(std::string_view text) {
    if (text.size() == 3 && text[2] == ' ') {
        text.remove_suffix(1);
    } else if (text.size() == 3 && text[0] == ' ') {
        text.remove_prefix(1);
    }
    if (text.size() == 2) {
        // A byte below '0' wraps round to a large number: one test tells a digit.
        const std::uint32_t first = static_cast<unsigned char>(text[0]) - std::uint32_t{'0'};
        const std::uint32_t second = static_cast<unsigned char>(text[1]) - std::uint32_t{'0'};
        const bool second_blank = text[1] == ' ';
        if (first < 10 && (second < 10 || second_blank))
            return static_cast<std::int32_t>(second_blank ? first : first * 10 + second);
        if (text[0] == ' ' && (second < 10 || second_blank))
            return static_cast<std::int32_t>(second_blank ? 0 : second);
        if (text[0] == '-' && second < 10)
            return -static_cast<std::int32_t>(second);
    }
    return detail::plain_integer_by_bytes(text);
}

// round_half_even of text_number, by way of plain_integer where the text allows.
inline std::int16_t text_integer(std::string_view text) {
    const std::int32_t plain = plain_integer(text);
    return plain != not_plain ? static_cast<std::int16_t>(plain)
                              : round_half_even(text_number(text));
}

// The nearest single-precision value, a half to the even last bit.
// Throws OverflowError when the magnitude is too large for a finite float.
float to_float32(double value);

}  // namespace kqv
