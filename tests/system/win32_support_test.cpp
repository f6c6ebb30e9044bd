// The Windows edge's own pieces: UTF-8 <-> UTF-16 as paths need it (nothing changed,
// anything doubtful refused) and as shown text needs it (never failing), and the owned
// handle.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "system/win32_support.h"

namespace kqv::winapi {
namespace {

struct TextRow {
    const char* name;
    std::string utf8;
    std::wstring utf16;
};

// The strict forms give an optional, and an empty optional equals no string, not even "". So the
// "empty" row demands a conversion that succeeds with nothing in it, not a refusal.
TEST(Win32Text, StrictConversionsKeepEveryCharacterBothWays) {
    // U+1F3CC takes four UTF-8 bytes but two UTF-16 units, D83C DFCC. The U+FFFD row keeps a
    // strict form from taking that character in its result as the sign of bad input.
    const TextRow rows[] = {
        {"empty", "", L""},
        {"ASCII path", "C:\\cards\\round 1.kqv", L"C:\\cards\\round 1.kqv"},
        {"Japanese", "変換元のファイル：ゴルフ場.KQV", L"変換元のファイル：ゴルフ場.KQV"},
        {"emoji, a surrogate pair", "\xF0\x9F\x8F\x8C\xEF\xB8\x8F", L"\U0001F3CC\uFE0F"},
        {"U+FFFD itself", "\xEF\xBF\xBD", L"\uFFFD"},
    };
    for (const TextRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(to_utf16_strict(row.utf8), row.utf16);
        EXPECT_EQ(to_utf8_strict(row.utf16), row.utf8);
    }
}

// Each bad spot sits between "a" and "b": the replacing form keeps them and puts one or
// more U+FFFD between.
TEST(Win32Text, InvalidUtf8IsRefusedOrReplaced) {
    // The literals are split before "b" because b is a hex digit: "\x80b" would be read as one
    // escape. C0 AF would decode to 2F, the slash, and ED A0 80 to the surrogate D800.
    const struct {
        const char* name;
        std::string utf8;
    } rows[] = {
        {"a lone continuation byte",
         "a\x80"
         "b"},
        {"a sequence cut short",
         "a\xE5\xA4"
         "b"},
        {"a byte that begins nothing",
         "a\xFF"
         "b"},
        {"an overlong slash",
         "a\xC0\xAF"
         "b"},
        {"an encoded surrogate",
         "a\xED\xA0\x80"
         "b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(to_utf16_strict(row.utf8), std::nullopt);
        const std::wstring replaced = to_utf16_replacing(row.utf8);
        // Stops this test before front() and back() could run on an empty string; three units are
        // "a", one U+FFFD and "b".
        ASSERT_GE(replaced.size(), 3u);
        EXPECT_EQ(replaced.front(), L'a');
        EXPECT_EQ(replaced.back(), L'b');
        // The first unit after "a" that is not U+FFFD must be the last one, so nothing else stands
        // between, however many replacements a bad sequence gets.
        EXPECT_EQ(replaced.find_first_not_of(L'\uFFFD', 1), replaced.size() - 1);
    }
}

// Unlike the UTF-8 rows, the count is exact here: one U+FFFD (EF BF BD) for each unpaired
// surrogate, so a swapped pair gives two.
TEST(Win32Text, UnpairedSurrogatesAreRefusedOrReplaced) {
    const struct {
        const char* name;
        std::wstring utf16;
        std::string replaced;
    } rows[] = {
        {"a lone high surrogate",
         L"a\xD83C"
         L"b",
         "a\xEF\xBF\xBD"
         "b"},
        {"a lone low surrogate",
         L"a\xDFCC"
         L"b",
         "a\xEF\xBF\xBD"
         "b"},
        {"a pair the wrong way round",
         L"a\xDFCC\xD83C"
         L"b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
        {"a high surrogate at the end", L"ab\xD83C", "ab\xEF\xBF\xBD"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(to_utf8_strict(row.utf16), std::nullopt);
        EXPECT_EQ(to_utf8_replacing(row.utf16), row.replaced);
    }
}

// Whether `handle` still names an open object of this process.
bool open(HANDLE handle) {
    DWORD flags = 0;
    // Only success matters, not the flags. Windows may give a closed handle's value to a new
    // object, so ask before creating another handle.
    return ::GetHandleInformation(handle, &flags) != 0;
}

HANDLE new_event() {
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr)
        throw std::runtime_error("CreateEventW failed");
    return event;
}

// Win32 calls differ in how they report failure: CreateEventW gives null, CreateFileW
// INVALID_HANDLE_VALUE. Handle has to treat both as holding nothing.
TEST(Win32Handle, NullAndInvalidHandleValueAreBothEmpty) {
    const struct {
        const char* name;
        HANDLE raw;
    } rows[] = {{"NULL", nullptr}, {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Handle handle(row.raw);
        EXPECT_FALSE(handle);
    }
    EXPECT_FALSE(Handle());
}

TEST(Win32Handle, OneOwnerClosesOnceWhereverTheHandleGoes) {
    const struct {
        const char* name;
        // Takes `raw` into a Handle, moves it about; gives whether it was open just before
        // the last owner went, and a handle left unowned on purpose (else null).
        std::pair<bool, HANDLE> (*journey)(HANDLE raw);
    } rows[] = {
        {"kept by its first owner",
         [](HANDLE raw) {
             const Handle owner(raw);
             // The result is built before `owner` is destroyed, so open(raw) sees the handle while
             // it is still owned.
             return std::pair{open(raw) && owner.get() == raw, HANDLE{}};
         }},
        {"moved into a new Handle, the old one gone first",
         [](HANDLE raw) {
             // The optional lets the moved-from Handle be destroyed while `second` lives. Had it
             // kept `raw`, reset() would close it and open(raw) would be false. `emptied` is read
             // first because *first may not be used after reset().
             std::optional<Handle> first(std::in_place, raw);
             Handle second(std::move(*first));
             const bool emptied = !*first;
             first.reset();
             return std::pair{emptied && open(raw) && second.get() == raw, HANDLE{}};
         }},
        {"move-assigned over another handle, which closes",
         [](HANDLE raw) {
             const HANDLE other = new_event();
             Handle target(other);
             // The temporary ends with this statement, so `other` must be closed by the next line
             // whether the assignment closes it or swaps it into the temporary.
             target = Handle(raw);
             return std::pair{open(raw) && !open(other), HANDLE{}};
         }},
        {"released: the caller's to close",
         [](HANDLE raw) {
             Handle owner(raw);
             const HANDLE given = owner.release();
             return std::pair{!owner && given == raw, given};
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const HANDLE raw = new_event();
        const auto [open_until_the_end, unowned] = row.journey(raw);
        EXPECT_TRUE(open_until_the_end);
        // By now the journey's owners are gone: `raw` must be closed, unless it was released, when
        // it must still be open and is closed below.
        EXPECT_EQ(open(raw), unowned != nullptr);
        if (unowned != nullptr) {
            ::CloseHandle(unowned);
        }
    }
}

}  // namespace
}  // namespace kqv::winapi
