// A key of the test program's own under HKEY_CURRENT_USER for what the Win32 layer keeps
// for the user, gone again with it: the tests never touch what the program keeps.
#pragma once

#include "system/win32_support.h"

#include <string>

namespace kqv::ui::win32 {

class TestSettingsKey {
  public:
    TestSettingsKey()
        : path_("Software\\KQV 3 to 4 test " + std::to_string(::GetCurrentProcessId()) + "-" +
                std::to_string(++made())) {}
    ~TestSettingsKey() {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kqv::winapi::to_utf16_replacing(path_).c_str());
    }
    TestSettingsKey(const TestSettingsKey&) = delete;
    TestSettingsKey& operator=(const TestSettingsKey&) = delete;

    const std::string& path() const { return path_; }

  private:
    static int& made() {
        static int count = 0;
        return count;
    }
    std::string path_;
};

}  // namespace kqv::ui::win32
