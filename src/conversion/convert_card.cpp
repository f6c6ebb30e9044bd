#include "conversion/convert_card.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "records/values.h"

namespace kqv {

namespace {

constexpr std::int16_t none = -1;
constexpr float none_real = -1.0F;

// Elements 0..17 of the per-hole arrays are the card's own two nines; a continuation's
// first nine (its elements 0..8) becomes elements 18..26.
constexpr std::size_t own_holes = 18;
constexpr std::size_t merged_holes = 9;
constexpr std::size_t played_holes = own_holes + merged_holes;
constexpr std::size_t entries = 3;  // entry 3 is never carried over

// One text of one card, with what a failure message needs to name it.
struct Place {
    Card3View card;
    std::int64_t record;
    const Field& field;
    std::size_t element = 0;

    std::string_view text() const { return card.text(field, element); }

    // The failure of this text, of kind `why`.
    Failure failure(FailureKind why) const {
        Failure failure{.kind = why,
                        .card = record,
                        .card_date_place = date_and_place_of(card),
                        .field = std::string(field.name),
                        .text = std::string(text())};
        if (field.count > 1)
            failure.element = element;
        if (card3::is_per_hole(field))
            failure.hole = static_cast<std::int64_t>(element) + 1;
        return failure;
    }

    [[noreturn]] void fail(FailureKind why) const { throw CardError(failure(why)); }
};

double number_of(const Place& place) {
    try {
        return text_number(place.text());
    } catch (const OverflowError&) {
        const std::string_view trimmed = trim_spaces(place.text());
        place.fail(!trimmed.empty() && trimmed[0] == '&' ? FailureKind::card_radix_beyond_32_bits
                                                         : FailureKind::card_number_beyond_real64);
    }
}

// The integer of a text that is no plain integer; out of line, so that integer_of stays
// small enough to be inlined at every field.
std::int16_t general_integer_of(Place place) {
    const double value =
        number_of(place);  // fails first, with its own reason, beyond a 64-bit real
    try {
        return round_half_even(value);
    } catch (const OverflowError&) {
        place.fail(FailureKind::card_beyond_int16);
    }
}

// "The integer of" a field: its number rounded half to even to 16 bits.
inline std::int16_t integer_of(const Place& place) {
    const std::int32_t plain = plain_integer(place.text());
    return plain != not_plain ? static_cast<std::int16_t>(plain) : general_integer_of(place);
}

// -1 for a "*" text, else the integer of the text; the number is not read for a "*".
// (A plain integer is never a "*", so it is looked for first.)
inline std::int16_t optional_integer_of(const Place& place) {
    const std::int32_t plain = plain_integer(place.text());
    if (plain != not_plain)
        return static_cast<std::int16_t>(plain);
    return is_star(place.text()) ? none : general_integer_of(place);
}

float real_of(const Place& place) {
    if (is_star(place.text()))
        return none_real;
    const double value = number_of(place);
    try {
        return to_float32(value);
    } catch (const OverflowError&) {
        place.fail(FailureKind::card_beyond_real32);
    }
}

// A value of the card and its continuation, `value`, that does not fit 16 bits; `third` is
// a third text of the card that went into it.
[[noreturn]] void fail_merged(FailureKind why, const Place& own, const Place& added, double value,
                              std::string_view third = {}) {
    Failure failure = own.failure(why);
    failure.other_card = added.record;
    failure.other_text = std::string(added.text());
    failure.third_text = std::string(third);
    failure.value = value;
    throw CardError(std::move(failure));
}

// The number of a text that goes into a sum rounded to 16 bits: a plain integer is that
// number exactly, but for the sign of a zero, which the rounding drops.
double summand_of(const Place& place) {
    const std::int32_t plain = plain_integer(place.text());
    return plain != not_plain ? plain : number_of(place);
}

// A total of the card and its continuation: the two numbers added, then rounded once.
std::int16_t sum_of(const Place& own, const Place& added) {
    const double value = summand_of(own) + summand_of(added);
    try {
        return round_half_even(value);
    } catch (const OverflowError&) {
        fail_merged(FailureKind::merged_sum_beyond_int16, own, added, value);
    }
}

std::int16_t optional_sum_of(const Place& own, const Place& added) {
    if (is_star(own.text()))
        return none;
    if (is_star(added.text()))
        return integer_of(own);
    return sum_of(own, added);
}

// The continuation adds its total2, not its adjusted_total, and half of the card's own
// allowance comes off: the allowance's number as read, not its rounded version-4 value.
std::int16_t merged_adjusted_total(const Place& adjusted_total, const Place& added_total2,
                                   const Place& allowance) {
    const double value =
        (summand_of(adjusted_total) + summand_of(added_total2)) - summand_of(allowance) / 2;
    try {
        return round_half_even(value);
    } catch (const OverflowError&) {
        fail_merged(FailureKind::merged_adjusted_total_beyond_int16, adjusted_total, added_total2,
                    value, allowance.text());
    }
}

bool reads_as_zero(std::string_view text) {
    const std::int32_t plain = plain_integer(text);
    return plain != not_plain ? plain == 0 : text_number(text) == 0;
}

// A hole of the card's own two nines carries figure_b and figure_d only when it has a
// score (a blank score reads as zero): the text of a hole without one is never read.
std::int16_t own_figure_of(const Place& figure, bool scored) {
    return scored ? optional_integer_of(figure) : none;
}

// A text field trimmed of spaces at both ends and stored in version 4's field of the same
// width, which fills it up with spaces again: only the leading spaces need removing.
static_assert(card4::remarks.width == card3::remarks.width &&
              card4::place.width == card3::place.width &&
              card4::nine_name1.width == card3::nine_name1.width &&
              card4::nine_name2.width == card3::nine_name2.width &&
              card4::nine_name3.width == card3::nine_name1.width &&
              card4::entry_name.width == card3::entry_name.width);
void set_trimmed_text(Card4& card4, const Field& to, std::size_t element, std::string_view text) {
    // Many texts are blank, or nearly: eight bytes at a time first.
    constexpr std::string_view eight_spaces = "        ";
    std::size_t first = 0;
    while (text.size() - first >= eight_spaces.size() &&
           text.substr(first, eight_spaces.size()) == eight_spaces)
        first += eight_spaces.size();
    while (first != text.size() && text[first] == ' ')
        ++first;
    card4.set_text(to, element, text.substr(first));
}

// What every record holds before its card's values go in: the magic, what version 3 has
// no value for (figure_e, total5), and holes 19 to 27 as a card without a continuation
// has them; the elements never set stay zero.
Card4 record_start() {
    Card4 card4;
    card4.set_text(card4::magic, card4::magic_text);
    for (std::size_t k = 0; k < played_holes; ++k)
        card4.set_int16(card4::figure_e, k, none);
    for (std::size_t k = own_holes; k < played_holes; ++k) {
        card4.set_int16(card4::figure_b, k, none);
        card4.set_int16(card4::figure_d, k, none);
    }
    card4.set_int16(card4::total5, none);
    return card4;
}
const Card4 blank_record = record_start();

}  // namespace

bool is_continuation(Card3View current, Card3View follower) {
    if (!follower)
        return false;
    const auto same = [&](const Field& field) {
        return current.text(field) == follower.text(field);
    };
    return same(card3::year) && same(card3::month) && same(card3::day) && same(card3::place) &&
           !reads_as_zero(follower.text(card3::score, 0)) &&
           reads_as_zero(follower.text(card3::score, 9));
}

bool convert_card(Card3View current, Card3View follower, Card4& card4, const CardOrigin& origin) {
    const bool merged = is_continuation(current, follower);
    const auto own = [&](const Field& field, std::size_t element = 0) {
        return Place{current, origin.current_record, field, element};
    };
    // Only called when merged, so follower is set.
    const auto added = [&](const Field& field, std::size_t element = 0) {
        return Place{follower, origin.follower_record, field, element};
    };

    card4 = blank_record;
    const std::pair<const Field&, const Field&> integers[] = {
        {card4::code, card3::code},          {card4::year, card3::year},
        {card4::month, card3::month},        {card4::day, card3::day},
        {card4::flag1, card3::flag1},        {card4::flag2, card3::flag2},
        {card4::flag3, card3::flag3},        {card4::flag4, card3::flag4},
        {card4::allowance, card3::allowance}};
    for (const auto& [to, from] : integers) {
        card4.set_int16(to, integer_of(own(from)));
    }
    const std::pair<const Field&, const Field&> texts[] = {{card4::remarks, card3::remarks},
                                                           {card4::place, card3::place},
                                                           {card4::nine_name1, card3::nine_name1},
                                                           {card4::nine_name2, card3::nine_name2}};
    for (const auto& [to, from] : texts) {
        set_trimmed_text(card4, to, 0, current.text(from));
    }
    set_trimmed_text(card4, card4::nine_name3, 0,
                     merged ? follower.text(card3::nine_name1) : std::string_view());

    // Both counts read the finished version-4 scores. nines tests for a score other than
    // 0 and holes_played counts scores above 0, so a negative score differs between them.
    std::array<std::int16_t, played_holes> scores{};
    for (std::size_t k = 0; k < own_holes; ++k) {
        const std::int16_t score = integer_of(own(card3::score, k));
        scores[k] = score;
        card4.set_int16(card4::score, k, score);
        // A score that rounds to 0 may still read as another number ("0.4").
        const bool scored = score != 0 || !reads_as_zero(current.text(card3::score, k));
        card4.set_int16(card4::figure_b, k, own_figure_of(own(card3::figure_b, k), scored));
        card4.set_int16(card4::figure_c, k, integer_of(own(card3::figure_c, k)));
        card4.set_int16(card4::figure_d, k, own_figure_of(own(card3::figure_d, k), scored));
    }
    for (std::size_t j = 0; merged && j < merged_holes; ++j) {
        const std::size_t k = own_holes + j;
        // A merged hole's figures are checked for "*" only, not against its score.
        scores[k] = integer_of(added(card3::score, j));
        card4.set_int16(card4::score, k, scores[k]);
        card4.set_int16(card4::figure_b, k, optional_integer_of(added(card3::figure_b, j)));
        card4.set_int16(card4::figure_c, k, integer_of(added(card3::figure_c, j)));
        card4.set_int16(card4::figure_d, k, optional_integer_of(added(card3::figure_d, j)));
    }

    card4.set_real32(card4::rate1, real_of(own(card3::rate1)));
    card4.set_real32(card4::rate2, real_of(own(card3::rate2)));

    for (std::size_t i = 0; i < entries; ++i) {
        set_trimmed_text(card4, card4::entry_name, i, current.text(card3::entry_name, i));
        card4.set_int16(card4::entry_value, i, integer_of(own(card3::entry_value, i)));
    }

    if (merged) {
        card4.set_int16(card4::total1, sum_of(own(card3::total1), added(card3::total1)));
        card4.set_int16(card4::total2, sum_of(own(card3::total2), added(card3::total2)));
        card4.set_int16(card4::total3, optional_sum_of(own(card3::total3), added(card3::total3)));
        card4.set_int16(card4::total4, optional_sum_of(own(card3::total4), added(card3::total4)));
        card4.set_int16(card4::adjusted_total,
                        merged_adjusted_total(own(card3::adjusted_total), added(card3::total2),
                                              own(card3::allowance)));
    } else {
        card4.set_int16(card4::total1, integer_of(own(card3::total1)));
        card4.set_int16(card4::total2, integer_of(own(card3::total2)));
        card4.set_int16(card4::total3, optional_integer_of(own(card3::total3)));
        card4.set_int16(card4::total4, optional_integer_of(own(card3::total4)));
        card4.set_int16(card4::adjusted_total, integer_of(own(card3::adjusted_total)));
    }

    const auto holes_played = static_cast<std::int16_t>(
        std::count_if(scores.begin(), scores.end(), [](std::int16_t score) { return score > 0; }));
    card4.set_int16(card4::holes_played, holes_played);
    std::int16_t nines = 2;
    if (scores[9] == 0) {
        nines = 1;
    } else if (scores[18] != 0) {
        nines = 3;
    }
    card4.set_int16(card4::nines, nines);
    return merged;
}

}  // namespace kqv
