// A version-3 file's cards, read once whole, with their date order, and their conversion
// in that order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/run_summary.h"
#include "failures/failure.h"
#include "records/card3.h"
#include "records/card4.h"
#include "system/file_ops.h"

namespace kqv {

// The card count of a version-3 file image of `length` bytes, refusing a length that is
// not a whole number of cards (unless `whole_cards_only`: the whole ones are counted) and
// more cards than the ordering can number.
std::int64_t card_count_of(const std::string& source_path, std::uint64_t length,
                           bool whole_cards_only = false);

// The whole source, read in one go after its length is checked (a regular file only).
// A source whose length or time stamp moves while it is read (or whose length lies, as
// some system files' do) is refused rather than converted half old, half new, and so is
// a version-4 file. With `whole_cards_only`, bytes after the last whole card are left
// out of what it gives, and `left_out` says how many.
ByteBlock read_source(const std::string& source_path, bool whole_cards_only = false,
                      std::int64_t* left_out = nullptr);

// The source's cards with their date order.
struct OrderedSource {
    ByteBlock cards;
    std::vector<std::int32_t> order;  // position -> index of the card in the source

    std::int64_t count() const { return static_cast<std::int64_t>(order.size()); }
    std::string_view card(std::int64_t position) const {
        const auto index = static_cast<std::size_t>(order[static_cast<std::size_t>(position)]);
        return cards.view().substr(index * Card3::size, Card3::size);
    }
    Card3View view(std::int64_t position) const { return Card3View(card(position).data()); }
    // The record number in the source (from 1) of the card at `position`.
    std::int64_t source_record(std::int64_t position) const {
        return std::int64_t{order[static_cast<std::size_t>(position)]} + 1;
    }
};

// Puts the cards into date order; a date that gives no key is named with `source_name`.
OrderedSource order_source(ByteBlock cards, const std::string& source_name);

// The look-ahead loop over the date-ordered cards that begin at positions [first, end):
// each card with its follower goes through convert_card, a merged follower is skipped,
// and `summary` counts the records and merges. `first` must be a position where a record
// begins (0, or what this returned before). `card_at` gives the card at a position where
// it lies (in the source, or in a copy of some of its cards), and no card past the last;
// `write_card` takes each finished record. A card that fails is named with
// `source_name`. Returns where the next record begins: `end`, or the position after it
// when the card before `end` merged its follower.
std::int64_t convert_ordered_cards(const OrderedSource& source, const std::string& source_name,
                                   std::int64_t first, std::int64_t end,
                                   const std::function<Card3View(std::int64_t)>& card_at,
                                   const std::function<void(const Card4&)>& write_card,
                                   RunSummary& summary);

// The conversion of every ordered card, each finished record handed on.
RunSummary convert_source(const OrderedSource& source, const std::string& source_name,
                          const std::function<void(const Card4&)>& write_card);

// What converting every ordered card would give: the summary, and each card that cannot
// be converted (named with its source's name), in date order. A card that fails is passed
// over with the follower it would have taken, so that each failure is a card's own.
struct CardCheck {
    RunSummary summary;
    std::vector<Failure> failures;
};
CardCheck check_every_card(const OrderedSource& source, const std::string& source_name);

}  // namespace kqv
