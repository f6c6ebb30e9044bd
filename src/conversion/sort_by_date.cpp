#include "conversion/sort_by_date.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>

#include "failures/errors.h"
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

std::int32_t date_part(std::string_view text) {
    return round_half_even_32(text_number(text));
}

// The date key of the card whose image (Card3::size bytes) starts at `image`.
std::int32_t date_key_of(const char* image) {
    const auto text = [image](const Field& field) {
        return std::string_view(image + field.offset, field.width);
    };
    try {
        const std::int32_t year = date_part(text(card3::year));
        const std::int32_t month = date_part(text(card3::month));
        const std::int32_t day = date_part(text(card3::day));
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
                                    .card_date_place = date_and_place_of(Card3View(image)),
                                    .text = std::string(text(card3::year)),
                                    .other_text = std::string(text(card3::month)),
                                    .third_text = std::string(text(card3::day)),
                                    .cause = std::make_shared<const Failure>(error.failure())});
    }
}

}  // namespace

std::int32_t date_key(const Card3& card) {
    return date_key_of(card.image().data());
}

std::vector<std::int32_t> date_order(const std::vector<std::int32_t>& keys) {
    // Each key and its index in one 64-bit number, the key (its sign bit flipped, so
    // that unsigned order is signed order) above the index, sorted by the key's bytes
    // from the lowest, each pass stable: equal keys keep their stored order. Linear time:
    // four passes, fewer where all keys share a byte (as the years' upper bytes do).
    const std::size_t count = keys.size();
    std::vector<std::uint64_t> ranked(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto key = static_cast<std::uint32_t>(keys[i]) ^ 0x8000'0000U;
        ranked[i] = std::uint64_t{key} << 32 | i;
    }
    std::vector<std::uint64_t> passed(count);
    for (unsigned shift = 32; shift < 64; shift += 8) {
        const auto byte_of = [shift](std::uint64_t entry) {
            return static_cast<std::size_t>(entry >> shift & 0xFFU);
        };
        std::array<std::size_t, 257> next{};  // where each byte value goes next
        for (const std::uint64_t entry : ranked)
            ++next[byte_of(entry) + 1];
        if (count == 0 || next[byte_of(ranked[0]) + 1] == count)
            continue;  // one value of this byte: the order stays
        std::partial_sum(next.begin(), next.end(), next.begin());
        for (const std::uint64_t entry : ranked)
            passed[next[byte_of(entry)]++] = entry;
        ranked.swap(passed);
    }
    std::vector<std::int32_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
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
    for (std::size_t i = 0; i < count; ++i) {
        try {
            keys[i] = date_key_of(cards.data() + i * Card3::size);
        } catch (const OverflowError& error) {
            Failure failure = error.failure();
            failure.card = static_cast<std::int64_t>(i + 1);
            throw OverflowError(std::move(failure));
        }
    }
    return date_order(keys);
}

}  // namespace kqv
