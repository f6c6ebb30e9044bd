// The date order of the cards: ascending by date key, stable for equal keys.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "records/card3.h"

namespace kqv {

inline constexpr const char* working_copy_name = "_work.kqv";
inline constexpr const char* sort_scratch_name = "__temp.tmp";

// Record numbers are 16-bit in the stored cards' world.
inline constexpr std::int64_t max_card_count = 32767;

// The date key of a card: year, month and day each read with text_number and rounded
// half to even to 32 bits, written zero-padded to 4, 2 and 2 digits (a negative one
// as '-' and the padded digits), joined, read again and rounded to 32 bits.
// Throws OverflowError when a part or the key does not fit 32 bits.
std::int32_t date_key(const Card3& card);

// The stable ascending order of `keys`: entry i of the result is the index (from 0)
// of the key that comes i-th.
std::vector<std::int32_t> date_order(const std::vector<std::int32_t>& keys);

// The date order of the version-3 cards held in `cards` (a whole number of card
// images): entry i is the index (from 0) of the card that comes i-th. Fails with an
// OverflowError naming the card (its record number from 1) whose date gives no key, or
// when there are more than max_card_count cards.
std::vector<std::int32_t> sort_by_date(std::string_view cards);

}  // namespace kqv
