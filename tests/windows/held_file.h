// A file held open by another program for a while, as a virus scanner, an indexer or
// an editor holds one (tests/windows/hold_file.cpp, started as a child process).
// Windows only.
#pragma once

#include "system/win32_support.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/scratch_dir.h"

#ifndef KQV_HOLD_FILE_TOOL
#error "KQV_HOLD_FILE_TOOL must name the program that holds a file"
#endif

namespace kqv::test {

// What the holder lets others do with the file meanwhile.
enum class Sharing { none, read, read_delete, all };

inline const char* sharing_word(Sharing sharing) {
    switch (sharing) {
        case Sharing::none:
            return "none";
        case Sharing::read:
            return "read";
        case Sharing::read_delete:
            return "read-delete";
        case Sharing::all:
            return "all";
    }
    return "none";
}

// Holds `path` from construction (the hold is in place when the constructor returns)
// for `time`, or until the object goes, whichever comes first.
class HeldFile {
  public:
    HeldFile(const std::string& path, Sharing sharing, std::chrono::milliseconds time)
        : holder_(KQV_HOLD_FILE_TOOL, {path, sharing_word(sharing), std::to_string(time.count())}) {
        if (!holder_.wait_for_output("held", std::chrono::seconds(20)))
            throw std::runtime_error("hold_file did not hold " + path + ": " + holder_.wait().err);
    }

  private:
    StartedProcess holder_;  // ended, and the file let go, when the object goes
};

// Whether the system replaces a file that another program has open (with delete
// sharing) by renaming with POSIX semantics, as NTFS does from Windows 10 1809.
inline bool renames_with_posix_semantics() {
    const ScratchDir dir;
    write_bytes("from.tmp", "from");
    write_bytes("to.tmp", "to");
    const winapi::Handle held(::CreateFileW(L"to.tmp", GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, 0, nullptr));
    const winapi::Handle from(::CreateFileW(L"from.tmp", DELETE | SYNCHRONIZE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr));
    const std::wstring to = (dir.path() / "to.tmp").wstring();
    std::vector<char> buffer(offsetof(FILE_RENAME_INFO, FileName) + (to.size() + 1) * 2);
    const DWORD flags = 0x1 | 0x2;  // replace if exists, POSIX semantics
    constexpr auto rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    std::memcpy(buffer.data(), &flags, sizeof flags);
    const DWORD length = static_cast<DWORD>(to.size() * 2);
    std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileNameLength), &length, sizeof length);
    std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileName), to.c_str(),
                (to.size() + 1) * 2);
    return ::SetFileInformationByHandle(from.get(), rename_info_ex, buffer.data(),
                                        static_cast<DWORD>(buffer.size())) != 0;
}

}  // namespace kqv::test
