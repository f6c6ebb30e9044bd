// What only Win32 has of the desktop around its windows: the file given on the command
// line, as the system hands the whole line over, made a full path. What both toolkits
// share (a dropped or given file, real runs and their counts) is the windows'
// conformance suite's (window_conformance_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "system/win32_support.h"
#include "win32_layer.h"
#include "workflow.h"

namespace kqv::ui::win32 {
namespace {

namespace fs = std::filesystem;

TEST(GivenFile, TheFirstArgumentAsAFullPath) {
    const std::string here = kqv::winapi::to_utf8_replacing(fs::current_path().wstring());
    struct Case {
        std::string_view name;
        std::wstring command_line;
        std::string given;
    };
    const Case cases[] = {
        {"none", L"kqv3to4.exe", ""},
        {"a full path in quotes",
         L"\"C:\\Program Files\\KQV\\kqv3to4.exe\" \"C:\\スコア\\1998.KQV\"",
         "C:\\スコア\\1998.KQV"},
        {"relative to where the program started", L"kqv3to4.exe 1998.KQV",
         join_path(here, "1998.KQV", '\\')},
        {"only the first of two", L"kqv3to4.exe C:\\a.KQV C:\\b.KQV", "C:\\a.KQV"},
        {"an empty one", L"kqv3to4.exe \"\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(given_file(c.command_line), c.given);
    }
}

}  // namespace
}  // namespace kqv::ui::win32
