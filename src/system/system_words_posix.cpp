// On POSIX the system's errors are errno values, which the catalogue words by their
// portable names (std::errc); the C library's text for the rest. The language is the
// locale's alone.
#include "system/system_words.h"

namespace kqv {

std::optional<CommonSystemError> common_system_error(const std::error_code&) {
    return std::nullopt;
}

std::string system_message(const std::error_code& error, Language) {
    return error.message();
}

std::string interrupt_name(int signal, Language language) {
    return (language == Language::japanese ? "シグナル " : "signal ") + std::to_string(signal);
}

std::optional<Language> system_display_language() {
    return std::nullopt;
}

}  // namespace kqv
