#include "conversion/sort_by_date.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>

#include "records/errors.h"
#include "records/values.h"

namespace kqv {
namespace {

// Decimal digits padded with zeros to `width`; a negative number keeps its '-' in
// front of the padded digits ("-0005" for -5 at width 4).
std::string padded(std::int32_t number, std::size_t width) {
    const auto magnitude = static_cast<std::uint32_t>(std::llabs(static_cast<long long>(number)));
    std::string digits = std::to_string(magnitude);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return number < 0 ? "-" + digits : digits;
}

std::int32_t date_part(const Card3& card, const Field& field) {
    return round_half_even_32(text_number(card.text(field)));
}

}  // namespace

std::int32_t date_key(const Card3& card) {
    try {
        const std::int32_t year = date_part(card, card3::year);
        const std::int32_t month = date_part(card, card3::month);
        const std::int32_t day = date_part(card, card3::day);
        // Parts that are not negative and whose month and day have at most two digits
        // join to exactly this number; anything else takes the way of the texts.
        if (year >= 0 && month >= 0 && month <= 99 && day >= 0 && day <= 99) {
            const std::int64_t key = std::int64_t{year} * 10000 + month * 100 + day;
            if (key <= std::numeric_limits<std::int32_t>::max())
                return static_cast<std::int32_t>(key);
        }
        const std::string joined = padded(year, 4) + padded(month, 2) + padded(day, 2);
        return round_half_even_32(text_number(joined));
    } catch (const OverflowError& error) {
        throw OverflowError(Failure{.kind = FailureKind::date_key_beyond_32_bits,
                                    .text = std::string(card.text(card3::year)),
                                    .other_text = std::string(card.text(card3::month)),
                                    .third_text = std::string(card.text(card3::day)),
                                    .cause = std::make_shared<const Failure>(error.failure())});
    }
}

std::vector<std::int32_t> date_order(const std::vector<std::int32_t>& keys) {
    // Each key and its index in one 64-bit number, the key (its sign bit flipped, so
    // that unsigned order is signed order) above the index: one plain sort of numbers
    // orders by key and keeps equal keys in their stored order.
    std::vector<std::uint64_t> ranked(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto key = static_cast<std::uint32_t>(keys[i]) ^ 0x8000'0000U;
        ranked[i] = std::uint64_t{key} << 32 | i;
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::int32_t> order(keys.size());
    for (std::size_t i = 0; i < ranked.size(); ++i)
        order[i] = static_cast<std::int32_t>(ranked[i] & 0xFFFF'FFFFU);
    return order;
}

std::vector<std::int32_t> sort_by_date(std::string_view cards) {
    const std::size_t count = cards.size() / Card3::size;
    if (count > static_cast<std::size_t>(max_card_count)) {
        throw OverflowError(Failure{.kind = FailureKind::too_many_cards_to_order,
                                    .count = static_cast<std::int64_t>(count),
                                    .limit = max_card_count});
    }
    std::vector<std::int32_t> keys(count);
    Card3 card;
    for (std::size_t i = 0; i < count; ++i) {
        std::copy_n(cards.begin() + static_cast<std::ptrdiff_t>(i * Card3::size), Card3::size,
                    card.image().begin());
        try {
            keys[i] = date_key(card);
        } catch (const OverflowError& error) {
            Failure failure = error.failure();
            failure.card = static_cast<std::int64_t>(i + 1);
            throw OverflowError(std::move(failure));
        }
    }
    return date_order(keys);
}

}  // namespace kqv
