// The batch tool's edge on Windows: the arguments are read as UTF-16 (the narrow argv
// holds the ANSI code page's "?" for a Japanese name); a console gets UTF-16 through
// WriteConsoleW; a file or pipe gets the bytes of the console's output code page when
// the tool has a console (what cmd, PowerShell and the programs they pipe into read: 932
// on a Japanese Windows), else UTF-8.
#include "system/win32_support.h"
// After windows.h, which it needs:
#include <shellapi.h>

#include <algorithm>
#include <optional>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/console.h"
#include "failures/errors.h"

namespace kqv::cli {
namespace {

using winapi::to_utf16_replacing;

// Windows allows an unpaired surrogate in a name, which has no UTF-8: a path with one is
// refused as a look-up of the path, never turned into another file's name.
[[noreturn]] void refuse_path(const std::string& shown) {
    throw FileError(FailureKind::file_look_up, shown,
                    std::error_code(ERROR_NO_UNICODE_TRANSLATION, std::system_category()));
}

std::string path_of(std::wstring_view wide) {
    std::optional<std::string> text = winapi::to_utf8_strict(wide);
    if (!text)
        refuse_path(winapi::to_utf8_replacing(wide));
    return std::move(*text);
}

std::wstring wide_path_of(const std::string& path) {
    std::optional<std::wstring> wide = winapi::to_utf16_strict(path);
    if (!wide)
        refuse_path(path);
    return std::move(*wide);
}

// UTF-8 text in the code page that the console reads a pipe in; UTF-8 as it is when
// there is no console, or the console reads UTF-8. A character the code page lacks
// becomes its nearest likeness or "?".
std::string in_output_code_page(std::string_view text) {
    // 0 when the tool has no console (started detached, or by a service).
    const UINT code_page = ::GetConsoleOutputCP();
    if (code_page == 0 || code_page == CP_UTF8 || text.empty())
        return std::string(text);
    const std::wstring wide = to_utf16_replacing(text);
    const int length = ::WideCharToMultiByte(
        code_page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string(text);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(),
                          length, nullptr, nullptr);
    return bytes;
}

// Where the last part of a path (its name) starts.
std::size_t name_start_of(const std::string& path) {
    return path.find_last_of("\\/:") + 1;  // npos + 1 == 0
}

bool is_pattern(const std::string& path) {
    return path.find_first_of("*?", name_start_of(path)) != std::string::npos;
}

// A name's characters in capitals, as Windows compares names, one code point each.
std::u32string folded_characters(const std::wstring& text) {
    std::wstring upper(text.size(), L'\0');
    const int n = text.empty()
                      ? 0
                      : ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(),
                                        static_cast<int>(text.size()), upper.data(),
                                        static_cast<int>(upper.size()), nullptr, nullptr, 0);
    upper.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (n <= 0)
        upper = text;
    std::u32string characters;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const auto unit = static_cast<char32_t>(upper[i]);
        const bool pair = unit >= 0xD800 && unit < 0xDC00 && i + 1 < upper.size() &&
                          upper[i + 1] >= 0xDC00 && upper[i + 1] < 0xE000;
        characters.push_back(pair ? 0x10000 + ((unit - 0xD800) << 10) +
                                        (static_cast<char32_t>(upper[++i]) - 0xDC00)
                                  : unit);
    }
    return characters;
}

// Whether `name` matches `pattern` as written: "?" one character, "*" any run of them.
bool matches(const std::u32string& pattern, const std::u32string& name) {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = std::u32string::npos;  // the last "*" seen, and where its run ends
    std::size_t star_end = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            star = p++;
            star_end = n;
        } else if (star != std::u32string::npos) {
            p = star + 1;
            n = ++star_end;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

// The files that `pattern` (with "*" or "?" in its last part) matches, folder kept. Each
// name of the folder is matched here: the system's own search also matches a file's 8.3
// short name, by which "*.KQV" would take "x.KQVX" (short name "X~1.KQV").
std::vector<std::string> matches_of(const std::string& pattern) {
    const std::size_t name_start = name_start_of(pattern);
    const std::string folder = pattern.substr(0, name_start);
    const std::u32string wanted = folded_characters(wide_path_of(pattern.substr(name_start)));
    std::vector<std::wstring> found_names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(wide_path_of(folder + "*").c_str(), FindExInfoBasic,
                                             &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            matches(wanted, folded_characters(found.cFileName)))
            found_names.emplace_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::vector<std::string> names;
    for (const std::wstring& name : found_names)
        names.push_back(folder + path_of(name));
    std::sort(names.begin(), names.end());
    return names;
}

void write_to(DWORD which, std::string_view text) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty())
        return;
    DWORD mode = 0;
    if (::GetConsoleMode(handle, &mode)) {
        const std::wstring wide = to_utf16_replacing(text);
        DWORD written = 0;
        ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    const std::string bytes = in_output_code_page(text);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                         &written, nullptr) ||
            written == 0)
            return;
        done += written;
    }
}

// Collects what a stream writes and hands it to write_to in whole characters, so that a
// console gets no character cut in two.
class OutputBuffer : public std::streambuf {
  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        pending_.push_back(traits_type::to_char_type(c));
        if (pending_.size() >= 64 * 1024)
            write_whole_characters();
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<std::size_t>(count));
        if (pending_.size() >= 64 * 1024)
            write_whole_characters();
        return count;
    }
    int sync() override {
        write_to(STD_OUTPUT_HANDLE, pending_);
        pending_.clear();
        return 0;
    }

  private:
    void write_whole_characters() {
        std::size_t end = pending_.size();
        while (end > 0 && (static_cast<unsigned char>(pending_[end - 1]) & 0xC0) == 0x80)
            --end;  // continuation bytes of a character not yet complete
        if (end > 0 && static_cast<unsigned char>(pending_[end - 1]) >= 0xC0)
            --end;  // and the byte that began it
        write_to(STD_OUTPUT_HANDLE, std::string_view(pending_).substr(0, end));
        pending_.erase(0, end);
    }
    std::string pending_;
};

}  // namespace

std::vector<std::string> arguments(int, char**) {
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> wide;
    for (int i = 1; words != nullptr && i < count; ++i)
        wide.emplace_back(words[i]);
    ::LocalFree(words);
    std::vector<std::string> texts;
    for (const std::wstring& word : wide)
        texts.push_back(path_of(word));
    return texts;
}

void write_out(std::string_view text) {
    write_to(STD_OUTPUT_HANDLE, text);
}

void write_err(std::string_view text) {
    write_to(STD_ERROR_HANDLE, text);
}

bool err_is_terminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void ignore_broken_pipes() {}

std::vector<std::string> expanded_names(const std::vector<std::string>& patterns) {
    std::vector<std::string> names;
    for (const std::string& pattern : patterns) {
        std::vector<std::string> matches;
        if (is_pattern(pattern))
            matches = matches_of(pattern);
        if (matches.empty()) {
            names.push_back(pattern);
        } else {
            names.insert(names.end(), matches.begin(), matches.end());
        }
    }
    return names;
}

// No file name holds "*" or "?" here: one left in a name is a pattern that matched none.
bool is_unmatched_pattern(const std::string& name) {
    return is_pattern(name);
}

std::ostream& out_stream() {
    static OutputBuffer buffer;
    static std::ostream stream(&buffer);
    return stream;
}

}  // namespace kqv::cli
