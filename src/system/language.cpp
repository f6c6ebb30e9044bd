/*
 * Picks the user's language from three locale variables and asks the system only when all of them
 * are unset or empty, so a variable that is set wins over the display language.
 */
#include "system/language.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "system/system_words.h"

namespace kqv {

Language language_of_locale(const char* lc_all, const char* lc_messages, const char* lang) {
    for (const char* value : {lc_all, lc_messages, lang}) {
        // The first non-empty value decides alone: an empty LC_ALL, then "ja_JP.UTF-8", then
        // "en_US" gives Japanese.
        if (value != nullptr && *value != '\0')
            return std::string_view(value).starts_with("ja") ? Language::japanese
                                                             : Language::english;
    }
    return Language::english;
}

Language language_from_environment() {
    const char* lc_all = std::getenv("LC_ALL");
    const char* lc_messages = std::getenv("LC_MESSAGES");
    const char* lang = std::getenv("LANG");
    const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
    if (!set(lc_all) && !set(lc_messages) && !set(lang)) {
        if (const std::optional<Language> shown = system_display_language())
            return *shown;
    }
    return language_of_locale(lc_all, lc_messages, lang);
}

}  // namespace kqv
