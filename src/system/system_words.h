// The platform's side of the message catalogue: which of the common system errors an
// error code is, the system's own words for the others, and the language the user's
// system is set to (system_words_posix.cpp, system_words_windows.cpp). The catalogue
// itself stays the same on every platform.
#pragma once

#include <optional>
#include <string>
#include <system_error>

#include "system/language.h"

namespace kqv {

// The system errors that the catalogue words itself, in every language, whatever
// number the platform gives them.
enum class CommonSystemError {
    file_not_found,
    path_not_found,
    access_denied,
    sharing_violation,  // another program has the file open and shares it not
    in_use,             // another program uses it (a lock, a mapping, a deletion pending)
    disk_full,
    name_too_long,
    not_ready,  // a drive with no medium, a device switched off
    already_exists,
    write_protected,
    bad_name,  // characters or a form that the file system takes in no name
};

// The common error that `error` is, when it is one of the platform's own codes
// (std::system_category) that the catalogue words; nothing for any other.
std::optional<CommonSystemError> common_system_error(const std::error_code& error);

// The system's own words for `error`, in `language` where the system has them.
std::string system_message(const std::error_code& error, Language language);

// An interrupt as the user made it, for a message to name: the signal by its number on
// POSIX, where that is how it is sent; on Windows what the user did (Ctrl+C, Ctrl+Break,
// the console window closed, the session ended), which has no number a user would know.
std::string interrupt_name(int signal, Language language);

// The language the user's system shows its own words in, when the platform tells it
// apart from the locale's variables (the display language of Windows); nothing where
// the locale's variables are all there is.
std::optional<Language> system_display_language();

}  // namespace kqv
