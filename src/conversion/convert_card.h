// The conversion of one version-3 card, with the nine-hole card that may continue it,
// into one version-4 card. No file is read or written here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "failures/errors.h"
#include "records/card3.h"
#include "records/card4.h"

namespace kqv {

// What the caller knows of the cards it passes, for failure messages: their record
// numbers in the source file (before date ordering), 0 where unknown.
struct CardOrigin {
    std::int64_t current_record = 0;
    std::int64_t follower_record = 0;
};

// A field of a card whose value cannot be stored in the version-4 record. Its failure
// holds the card's record number, the version-3 field name (and element), the field's
// raw text and, for a merged value, the continuation's record and text.
class CardError : public Error {
  public:
    explicit CardError(Failure failure) : Error(std::move(failure)) {}

    std::int64_t record() const { return failure().card; }        // source record at fault
    const std::string& field() const { return failure().field; }  // version-3 field name
    // element number for arrays, else 0
    std::size_t element() const { return failure().element.value_or(0); }
    const std::string& text() const { return failure().text; }  // the field's raw text
    // For a merged value: the continuation's record and the raw text it added; else 0 and "".
    std::int64_t follower_record() const { return failure().other_card; }
    const std::string& follower_text() const { return failure().other_text; }
};

// True when `follower` (an empty view for none) continues `current`: the same raw year,
// month, day and place texts, a first hole with a score and no tenth hole.
bool is_continuation(Card3View current, Card3View follower);

// Makes `card4` the record of `current`, merging `follower` (an empty view for none) as
// holes 19..27 when it is a continuation; element 27 of the per-hole arrays and element 3
// of the entries, which no card fills, are zero.
// Returns whether it merged. Throws CardError when a value cannot be stored.
bool convert_card(Card3View current, Card3View follower, Card4& card4,
                  const CardOrigin& origin = {});

}  // namespace kqv
