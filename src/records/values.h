// Value operations on the byte strings of both card formats: trimming, the "*" test,
// the numeric reading of a text, and the conversions to the stored number types.
// All work on bytes; Shift-JIS text is never decoded (no byte below 0x40 occurs inside
// a double-byte character, so a scan that stops at such a byte never cuts a character).
#pragma once

#include <cstdint>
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

// The integer of a text written as nearly every number of a card is: an optional minus
// and at most five digits making at most 32767, with blanks anywhere (blanks alone read
// as 0). Any other text gives nullopt and needs the general reading. Inline, with no detour, since
// a card holds some 150 numbers.
inline std::optional<std::int16_t> plain_integer(std::string_view text) {
    int value = 0;
    int digits = 0;
    bool negative = false;
    bool sign_allowed = true;
    for (const char c : text) {
        if (c == ' ')
            continue;
        if (sign_allowed && c == '-') {
            negative = true;
        } else if (c >= '0' && c <= '9' && digits < 5) {
            value = value * 10 + (c - '0');
            ++digits;
        } else {
            return std::nullopt;
        }
        sign_allowed = false;
    }
    if (digits == 0)
        return sign_allowed ? std::optional<std::int16_t>(0) : std::nullopt;
    if (value > 32767)
        return std::nullopt;
    return static_cast<std::int16_t>(negative ? -value : value);
}

// round_half_even of text_number, by way of plain_integer where the text allows.
inline std::int16_t text_integer(std::string_view text) {
    const std::optional<std::int16_t> plain = plain_integer(text);
    return plain ? *plain : round_half_even(text_number(text));
}

// The nearest single-precision value, a half to the even last bit.
// Throws OverflowError when the magnitude is too large for a finite float.
float to_float32(double value);

}  // namespace kqv
