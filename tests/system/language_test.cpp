// The language a locale's variables ask for.
#include "system/language.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kqv {
namespace {

// The first variable with a non-empty value decides, in the order LC_ALL, LC_MESSAGES, LANG. With
// LC_MESSAGES "C" and LANG "ja_JP.UTF-8" the answer is English, since the search stops at "C".
TEST(LanguageOfLocale, FirstSetVariableDecidesJapaneseByItsStart) {
    struct Case {
        std::string_view name;
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        Language language;
    };
    // Null is a variable that is not set, "" one set to nothing; both pass the choice on to the
    // next variable.
    const Case cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, Language::english},
        {"LANG Japanese", nullptr, nullptr, "ja_JP.UTF-8", Language::japanese},
        {"LANG English", nullptr, nullptr, "en_US.UTF-8", Language::english},
        {"LC_MESSAGES over LANG", nullptr, "C", "ja_JP.UTF-8", Language::english},
        {"LC_ALL over both", "ja_JP.eucJP", "C", "en_GB.UTF-8", Language::japanese},
        {"empty values do not count", "", "", "ja_JP.UTF-8", Language::japanese},
        {"the C locale", nullptr, nullptr, "C.UTF-8", Language::english},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(language_of_locale(c.lc_all, c.lc_messages, c.lang), c.language);
    }
}

}  // namespace
}  // namespace kqv
