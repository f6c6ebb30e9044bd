// What an Error says of itself, without the catalogue: the kind's name and its facts.
#include "failures/errors.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kqv {
namespace {

TEST(KindName, EveryKindHasItsOwnName) {
    std::set<std::string_view> names;
    // Relies on the kinds being numbered from 0 without gaps and on stopped being the last; a kind
    // placed after it would not be visited.
    for (int kind = 0; kind <= static_cast<int>(FailureKind::stopped); ++kind) {
        const std::string_view name = kind_name(static_cast<FailureKind>(kind));
        EXPECT_NE(name, "unknown") << kind;
        // insert reports false in second when the name is already in the set, which exposes two
        // kinds sharing one name.
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
    }
    // Names stand in the enum's order: a kind in the middle and the last.
    EXPECT_EQ(kind_name(FailureKind::card_beyond_int16), "card_beyond_int16");
    EXPECT_EQ(kind_name(FailureKind::backup_left_behind), "backup_left_behind");
    EXPECT_EQ(kind_name(FailureKind::stopped), "stopped");
}

TEST(TechnicalText, NamesTheKindAndEveryFactGivenElementsFromOne) {
    struct Case {
        std::string_view name;
        Failure failure;
        std::vector<std::string> parts;
    };
    // Element 0 must appear as figure_b[1], the blank in month " 4" must stay in the date, and the
    // lone byte 0x82 must be spelled out as \x82. The cause is nested in parentheses with its own
    // kind and facts.
    const Case cases[] = {
        {"a card's hole",
         {.kind = FailureKind::card_beyond_int16,
          .file = "/ゴルフ/a.KQV",
          .card = 12,
          .card_date_place = CardDatePlace{.year = "1995", .month = " 4", .day = "12"},
          .field = "figure_b",
          .element = 0,
          .hole = 1,
          .text = "9E9\x82"},
         {"card_beyond_int16: ", "file='/ゴルフ/a.KQV'", "card=12", "date='1995- 4-12'",
          "field=figure_b[1]", "text='9E9\\x82'"}},
        {"a file with its cause and target",
         {.kind = FailureKind::file_write_at,
          .file = "out.KQ4",
          .offset = 573,
          .cause = std::make_shared<const Failure>(
              Failure{.kind = FailureKind::value_beyond_int16, .value = 40000}),
          .outcome = TargetOutcome{.target = "out.KQ4"}},
         {"file_write_at: ", "offset=573", "because=(value_beyond_int16: value=40000)",
          "target='out.KQ4' unchanged"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied into a string because the pointer from what would not outlive the temporary
        // Error.
        const std::string text = Error(c.failure).what();
        for (const std::string& part : c.parts) {
            // Looks for each part separately, so neither their order nor further text is checked.
            EXPECT_NE(text.find(part), std::string::npos) << part << " in: " << text;
        }
    }
    // An Error made from a plain text returns it unchanged, with no kind name in front.
    EXPECT_STREQ(Error("as given").what(), "as given");
}

}  // namespace
}  // namespace kqv
