/*
 * Reads numbers from text and fits numbers to the stored types, throwing OverflowError for what
 * doesn't fit. The inline readers of the header take the common texts themselves and hand the rest
 * to the two detail functions here: plain_integer_by_bytes, which may answer not_plain, and
 * general_text_number, which removes blanks and then chooses between radix and decimal reading.
 * Both integer roundings share one template. Nothing here keeps state between calls.
 */
#include "records/values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace kqv {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string without_blanks(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (!is_blank(c)) {
            kept.push_back(c);
        }
    }
    return kept;
}

int digit_value(char c) {
    if (is_digit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Above both bases in use, so radix_number stops at such a byte just as octal stops at an 8.
    return 99;
}

// "&H..." or "&O...": an integer taken as 16- or 32-bit two's complement by its size.
double radix_number(std::string_view text, unsigned base, std::string_view original) {
    std::uint64_t value = 0;
    for (char c : text) {
        int d = digit_value(c);
        if (d >= static_cast<int>(base)) {
            break;
        }
        value = value * base + static_cast<unsigned>(d);
        // Tested after every digit, so the 64-bit value can't wrap however long the text is.
        if (value > 0xFFFFFFFFu) {
            throw OverflowError(Failure{.kind = FailureKind::number_radix_beyond_32_bits,
                                        .text = std::string(original)});
        }
    }
    // The size comes from the value, not from the count of digits: "&H8000" and "&H00008000" both
    // give -32768, while "&H10000" gives 65536. No digits at all give 0.
    if (value <= 0xFFFFu) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Length of the longest decimal-number prefix of `text`, 0 when there is none.
std::size_t decimal_prefix_length(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (is_digit(text[i])) {
            ++digits;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return 0;
    // An exponent counts only with a digit of its own: "12.5E+3x" gives 7, but "12E+" falls back
    // to 2.
    std::size_t mantissa_end = i;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        std::size_t exponent_digits = 0;
        while (j < text.size() && is_digit(text[j])) {
            ++j;
            ++exponent_digits;
        }
        if (exponent_digits > 0)
            return j;
    }
    return mantissa_end;
}

// Tells overflow from underflow when the exact conversion reports a decimal text out
// of range: true when its first significant digit stands at a decimal place >= 0.
bool magnitude_at_least_one(std::string_view number) {
    // Expects the text as general_text_number prepares it, without a leading '+'. In "0.05e400"
    // the 5 stands at place -2, and -2 + 400 = 398 means overflow; in "1e-400", 0 - 400 means
    // underflow.
    std::size_t i = number[0] == '-' ? 1 : 0;
    const std::size_t integer_end = number.find_first_not_of("0123456789", i);
    long long place =
        static_cast<long long>(
            (integer_end == std::string_view::npos ? number.size() : integer_end) - i) -
        1;
    bool found = false;
    long long first_significant = 0;
    for (; i < number.size() && (is_digit(number[i]) || number[i] == '.'); ++i) {
        if (number[i] == '.')
            continue;
        if (!found && number[i] != '0') {
            found = true;
            first_significant = place;
        }
        --place;
    }
    if (!found)
        return false;
    long long exponent = 0;
    bool negative = false;
    if (i < number.size()) {
        ++i;  // the exponent letter
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) {
            negative = number[i++] == '-';
        }
        for (; i < number.size(); ++i) {
            // The cap keeps a long row of exponent digits from overflowing the sum.
            exponent = std::min(exponent * 10 + (number[i] - '0'), 1'000'000'000LL);
        }
    }
    return first_significant + (negative ? -exponent : exponent) >= 0;
}

}  // namespace

std::string_view trim_spaces(std::string_view text) {
    auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool is_star(std::string_view text) {
    // Most texts fail at their first byte that is not a space.
    std::size_t first = 0;
    while (first < text.size() && text[first] == ' ')
        ++first;
    if (first == text.size() || text[first] != '*')
        return false;
    for (std::size_t i = first + 1; i < text.size(); ++i) {
        if (text[i] != ' ')
            return false;
    }
    return true;
}

namespace detail {

double general_text_number(std::string_view text) {
    const std::string kept = without_blanks(text);
    std::string_view rest = kept;
    if (rest.size() >= 2 && rest[0] == '&') {
        // The unstripped text goes along so that an error can show it as it was written.
        if (rest[1] == 'H' || rest[1] == 'h')
            return radix_number(rest.substr(2), 16, text);
        if (rest[1] == 'O' || rest[1] == 'o')
            return radix_number(rest.substr(2), 8, text);
        return 0;
    }
    const std::size_t length = decimal_prefix_length(rest);
    if (length == 0)
        return 0;

    // std::from_chars reads neither a leading '+' nor a 'D' exponent.
    std::string number(rest.substr(rest[0] == '+' ? 1 : 0, length - (rest[0] == '+' ? 1 : 0)));
    for (char& c : number) {
        if (c == 'D' || c == 'd')
            c = 'e';
    }
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // std::from_chars leaves the value untouched here and doesn't say which way the number went
    // out of range, so the text has to tell.
    if (ec == std::errc::result_out_of_range) {
        if (magnitude_at_least_one(number)) {
            throw OverflowError(
                Failure{.kind = FailureKind::number_beyond_real64, .text = std::string(text)});
        }
        // An underflow is no error and keeps its sign: "-1e-400" reads as -0.0.
        return number[0] == '-' ? -0.0 : 0.0;
    }
    return value;
}

std::int32_t plain_integer_by_bytes(std::string_view text) {
    int value = 0;
    int digits = 0;
    bool negative = false;
    bool sign_allowed = true;
    for (const char c : text) {
        // Only spaces are skipped; a tab or line feed gives not_plain, and text_number then
        // removes it.
        if (c == ' ')
            continue;
        if (sign_allowed && c == '-') {
            // Five digits at most keep the value below 100000. Leading zeros count too, so
            // "000012" is left to the general reading.
            negative = true;
        } else if (c >= '0' && c <= '9' && digits < 5) {
            value = value * 10 + (c - '0');
            ++digits;
        } else {
            return not_plain;
        }
        sign_allowed = false;
    }
    // sign_allowed is still true only when nothing but spaces came by; a lone minus is not_plain.
    if (digits == 0)
        return sign_allowed ? 0 : not_plain;
    // "-32768" also ends here, though it fits 16 bits: text_integer then gets it from the general
    // reading.
    if (value > 32767)
        return not_plain;
    return negative ? -value : value;
}

}  // namespace detail

namespace {

double round_to_even(double value) {
    // Rounding down puts the difference at 0 or above for negative values too: -0.5 gives floor -1
    // and difference 0.5, and as -1 is odd the result is 0.
    double floor = std::floor(value);
    double difference = value - floor;
    if (difference < 0.5)
        return floor;
    if (difference > 0.5)
        return floor + 1;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

template <typename Int>
Int rounded(double value, FailureKind beyond_range) {
    // Most values are whole and in range already, and need no rounding.
    if (value >= static_cast<double>(std::numeric_limits<Int>::min()) &&
        value <= static_cast<double>(std::numeric_limits<Int>::max())) {
        // The range test has to come first, since converting a double outside the range of Int is
        // undefined.
        const auto whole = static_cast<Int>(value);
        if (static_cast<double>(whole) == value)
            return whole;
    }
    double r = std::isnan(value) ? value : round_to_even(value);
    // Written as a negation so that a NaN, which fails every comparison, throws as well. The range
    // applies to the rounded value: for 16 bits, 32767.4 passes as 32767 and 32767.5 throws.
    if (!(r >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          r <= static_cast<double>(std::numeric_limits<Int>::max()))) {
        throw OverflowError(Failure{.kind = beyond_range, .value = value});
    }
    return static_cast<Int>(r);
}

}  // namespace

std::int16_t round_half_even(double value) {
    return rounded<std::int16_t>(value, FailureKind::value_beyond_int16);
}

std::int32_t round_half_even_32(double value) {
    return rounded<std::int32_t>(value, FailureKind::value_beyond_int32);
}

float to_float32(double value) {
    // The conversion rounds to nearest, ties to even, in the default floating-point mode.
    float result = static_cast<float>(value);
    // An infinite result covers both an infinite input and a finite one too large, such as 1e39. A
    // tiny value such as 1e-50 simply becomes 0.
    if (std::isnan(value) || std::isinf(result)) {
        throw OverflowError(Failure{.kind = FailureKind::value_beyond_real32, .value = value});
    }
    return result;
}

}  // namespace kqv
