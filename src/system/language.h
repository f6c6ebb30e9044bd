// The language the user reads: told from the locale's variables, or from the system
// where the platform has a display language of its own. Below the catalogue, so that
// the system's own words (system_words.h) can be asked for in it.
#pragma once

namespace kqv {

enum class Language { english, japanese };

// The language that the locale's variables ask for: the first one set and not empty of
// LC_ALL, LC_MESSAGES and LANG; Japanese when it starts with "ja", else English.
// A null pointer is a variable that is not set.
Language language_of_locale(const char* lc_all, const char* lc_messages, const char* lang);

// language_of_locale for this process's environment; when none of the three is set, the
// language the system shows its own words in, where the platform has one (Windows's
// display language), else English.
Language language_from_environment();

}  // namespace kqv
