/*
 * Reads a whole version-3 file into memory, finds the date order of its cards and turns them into
 * version-4 records. read_source gives the bytes, order_source takes them over and adds the order,
 * and the conversion loops then walk positions in that order, not places in the file. sort_by_date
 * and convert_card are given no file name, so their failures are caught here and passed on with
 * the source's name added.
 */
#include "conversion/ordered_source.h"

#include "conversion/convert_card.h"
#include "conversion/sort_by_date.h"
#include "failures/errors.h"
#include "records/card4.h"

namespace kqv {
namespace {

[[noreturn]] void refuse(Failure failure) {
    throw Error(std::move(failure));
}

}  // namespace

std::int64_t card_count_of(const std::string& source_path, std::uint64_t length,
                           bool whole_cards_only) {
    // Tested apart from the remainder below, so that a file shorter than one card is refused even
    // with `whole_cards_only`. An empty file passes and counts 0 cards.
    if (length < Card3::size && length != 0) {
        refuse({.kind = FailureKind::not_whole_cards,
                .file = source_path,
                .count = static_cast<std::int64_t>(length),
                .limit = static_cast<std::int64_t>(Card3::size)});
    }
    if (length % Card3::size != 0 && !whole_cards_only) {
        refuse({.kind = FailureKind::cut_off_card,
                .file = source_path,
                .count = static_cast<std::int64_t>(length / Card3::size),
                .limit = static_cast<std::int64_t>(length % Card3::size)});
    }
    const std::uint64_t count = length / Card3::size;
    if (count > static_cast<std::uint64_t>(max_card_count)) {
        refuse({.kind = FailureKind::too_many_cards,
                .file = source_path,
                .count = static_cast<std::int64_t>(count),
                .limit = max_card_count});
    }
    return static_cast<std::int64_t>(count);
}

namespace {

// Whether a file of `length` bytes may be a version-4 file worth reading to tell.
bool may_be_version4(std::uint64_t length) {
    // Without the count limit, a file of any size that divides evenly would get past the first
    // length check and be read whole.
    return length != 0 && length % Card4::size == 0 &&
           length / Card4::size <= static_cast<std::uint64_t>(max_card_count);
}

}  // namespace

ByteBlock read_source(const std::string& source_path, bool whole_cards_only,
                      std::int64_t* left_out) {
    if (source_path.empty())
        refuse({.kind = FailureKind::no_source_chosen});
    File file = File::open_for_reading(source_path);
    const FileStamp before = file.stamp();
    // A length that fits no version-3 file is refused before reading, unless the file may
    // be a version-4 one, which is then named as such.
    if (!may_be_version4(before.size))
        card_count_of(source_path, before.size, whole_cards_only);
    ByteBlock source(static_cast<std::size_t>(before.size));
    const std::size_t got = file.read_at(0, source.span());
    char beyond = 0;
    // One byte is asked for past the stated length: getting it shows that the file is longer than
    // its stamp said.
    const std::size_t more = file.read_at(before.size, std::span<char>(&beyond, 1));
    if (got != source.size() || more != 0 || file.stamp() != before) {
        refuse({.kind = FailureKind::source_changed_while_read,
                .file = source_path,
                .count = static_cast<std::int64_t>(before.size)});
    }
    // A version-4 file cut off when copied is no version-3 one either.
    const std::size_t whole_records = source.size() - source.size() % Card4::size;
    if (is_version4_image(source.view()) ||
        (whole_cards_only && whole_records != 0 &&
         is_version4_image(source.view().substr(0, whole_records)))) {
        refuse({.kind = FailureKind::source_is_version4,
                .file = source_path,
                .count = static_cast<std::int64_t>(source.size() / Card4::size)});
    }
    // The length is checked again here for a source that skipped the first check as a possible
    // version-4 file and turned out not to be one.
    source.shrink(Card3::size * static_cast<std::size_t>(
                                    card_count_of(source_path, before.size, whole_cards_only)));
    if (left_out != nullptr)
        *left_out = static_cast<std::int64_t>(before.size - source.size());
    return source;
}

OrderedSource order_source(ByteBlock cards, const std::string& source_name) {
    card_count_of(source_name, cards.size());
    try {
        // The order must be made while `cards` still holds the bytes, before the move below.
        std::vector<std::int32_t> order = sort_by_date(cards.view());
        return OrderedSource{std::move(cards), std::move(order)};
    } catch (const OverflowError& error) {
        // The caught failure is const, so a copy takes the name; throwing the same type again
        // keeps handlers for OverflowError working.
        Failure failure = error.failure();
        failure.file = source_name;
        throw OverflowError(std::move(failure));
    }
}

std::int64_t convert_ordered_cards(const OrderedSource& source, const std::string& source_name,
                                   std::int64_t first, std::int64_t end,
                                   const std::function<Card3View(std::int64_t)>& card_at,
                                   const std::function<void(const Card4&)>& write_card,
                                   RunSummary& summary) {
    Card4 card4;
    std::int64_t p = first;
    try {
        for (; p < end; ++p) {
            // At p = end - 1 this asks for the card at `end`, so `card_at` must answer one
            // position past the range. The view must also stay valid through the call of
            // card_at(p) below.
            const Card3View follower = card_at(p + 1);
            const CardOrigin origin{source.source_record(p),
                                    follower ? source.source_record(p + 1) : 0};
            const bool merged = convert_card(card_at(p), follower, card4, origin);
            write_card(card4);
            ++summary.records_written;
            if (merged) {
                ++summary.continuations_merged;
                // This step comes on top of the loop's own. With end = 2 and card 1 merging card
                // 2, p goes from 1 to 3, and the next range has to begin at 3.
                ++p;
            }
        }
    } catch (const CardError& error) {
        Failure failure = error.failure();
        failure.file = source_name;
        throw CardError(std::move(failure));
    }
    return p;
}

RunSummary convert_source(const OrderedSource& source, const std::string& source_name,
                          const std::function<void(const Card4&)>& write_card) {
    RunSummary summary{.cards_read = source.count()};
    // The range covers all positions, and the empty view given at source.count() tells
    // convert_card that the last card has no follower.
    convert_ordered_cards(
        source, source_name, 0, source.count(),
        [&](std::int64_t p) { return p < source.count() ? source.view(p) : Card3View(); },
        write_card, summary);
    return summary;
}

CardCheck check_every_card(const OrderedSource& source, const std::string& source_name) {
    CardCheck check;
    check.summary.cards_read = source.count();
    Card4 card4;
    for (std::int64_t p = 0; p < source.count(); ++p) {
        const bool has_follower = p != source.count() - 1;
        const Card3View follower = has_follower ? source.view(p + 1) : Card3View();
        const CardOrigin origin{source.source_record(p),
                                has_follower ? source.source_record(p + 1) : 0};
        // The try lies inside the loop, unlike in convert_ordered_cards, so that a card that fails
        // does not end the walk.
        try {
            const bool merged = convert_card(source.view(p), follower, card4, origin);
            ++check.summary.records_written;
            if (merged) {
                ++check.summary.continuations_merged;
                ++p;
            }
        } catch (const CardError& error) {
            Failure failure = error.failure();
            failure.file = source_name;
            check.failures.push_back(std::move(failure));
            // The failed call returned no `merged`, so the pairing is asked for again. If the card
            // at 4 fails and the one at 5 continues it, checking resumes at 6; otherwise 5 would
            // be converted as a card of its own.
            if (is_continuation(source.view(p), follower))
                ++p;
        }
    }
    return check;
}

}  // namespace kqv
