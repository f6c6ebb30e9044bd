// The system's errors on Windows: GetLastError codes, kept as std::system_category codes.
// Windows code only.
#include "system/win32_support.h"

#include <algorithm>
#include <csignal>

#include "system/system_words.h"

namespace kqv {

std::optional<CommonSystemError> common_system_error(const std::error_code& error) {
    // Numbers mean something only within their category: 5 is ERROR_ACCESS_DENIED here but EIO as
    // an errno value, so a code of another category must not reach the switch.
    if (error.category() != std::system_category())
        return std::nullopt;
    switch (static_cast<DWORD>(error.value())) {
        case ERROR_FILE_NOT_FOUND:
            return CommonSystemError::file_not_found;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return CommonSystemError::path_not_found;
        case ERROR_ACCESS_DENIED:
            return CommonSystemError::access_denied;
        case ERROR_SHARING_VIOLATION:
            return CommonSystemError::sharing_violation;
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
        case ERROR_USER_MAPPED_FILE:
        case ERROR_DELETE_PENDING:
            return CommonSystemError::in_use;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return CommonSystemError::disk_full;
        case ERROR_FILENAME_EXCED_RANGE:
        // The system's own text for this code speaks of a file name that is too long, whatever the
        // constant is called, so it belongs with the line above.
        case ERROR_BUFFER_OVERFLOW:
            return CommonSystemError::name_too_long;
        case ERROR_NOT_READY:
            return CommonSystemError::not_ready;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return CommonSystemError::already_exists;
        case ERROR_WRITE_PROTECT:
            return CommonSystemError::write_protected;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
            return CommonSystemError::bad_name;
        default:
            return std::nullopt;
    }
}

namespace {

// FormatMessageW's text in `language_id`; empty when the system has none in it.
std::wstring formatted(DWORD error, DWORD language_id) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address into `text`, hence
    // the cast of a pointer to a pointer. IGNORE_INSERTS leaves marks such as %1 as they stand,
    // since no arguments are passed to fill them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, language_id, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // Copied out before LocalFree releases the system's buffer. After a failed call the length is
    // 0 and the result is empty; freeing a null pointer does nothing.
    std::wstring wide = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    ::LocalFree(text);
    // System texts usually end in a full stop and a line break: "Access is denied.\r\n" becomes
    // "Access is denied". The last character tested is the Japanese full stop.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' ||
                             wide.back() == L'.' || wide.back() == L'\x3002'))
        wide.pop_back();
    return wide;
}

}  // namespace

// The system's text in the language asked for; where the system has no text in it, its
// text in the user's own language (language 0 lets the system choose).
std::string system_message(const std::error_code& error, Language language) {
    if (error.category() != std::system_category())
        return error.message();
    const auto code = static_cast<DWORD>(error.value());
    const DWORD asked = language == Language::japanese
                            ? MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN)
                            : MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    std::wstring text = formatted(code, asked);
    if (text.empty())
        text = formatted(code, 0);
    // When both lookups come back empty the words are fixed, in English for either language.
    return text.empty() ? std::string("Windows error") : winapi::to_utf8_replacing(text);
}

// The console's closing is held as SIGHUP's number, which Windows does not define.
constexpr int console_closed = 1;

std::string interrupt_name(int signal, Language language) {
    const bool japanese = language == Language::japanese;
    switch (signal) {
        case SIGINT:
            return "Ctrl+C";
        case SIGBREAK:
            return "Ctrl+Break";
        case console_closed:
            return japanese ? "コンソールのウィンドウが閉じられました"
                            : "the console window was closed";
        case SIGTERM:
            return japanese ? "ログオフかシャットダウン" : "logoff or shutdown";
        default:
            // A number without a case of its own is still named: 11 gives "signal 11".
            return (japanese ? "シグナル " : "signal ") + std::to_string(signal);
    }
}

// PRIMARYLANGID drops the regional part of the identifier: 0x0411, Japanese for Japan, leaves
// 0x11, which is LANG_JAPANESE. Any other display language, French for instance, counts as
// English, so on Windows the result is never empty.
std::optional<Language> system_display_language() {
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE ? Language::japanese
                                                                        : Language::english;
}

}  // namespace kqv
