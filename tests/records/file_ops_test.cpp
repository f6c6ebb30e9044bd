// The file layer's promises that the run relies on, on every platform, with the cases
// that only one platform has chosen at build time.
#include "records/file_ops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "records/errors.h"
#include "support/scratch_dir.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace kqv {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;
using test::write_bytes;

#ifdef _WIN32
// The 8.3 short name of an existing file in the current folder.
std::string short_name_of(const std::string& name) {
    // The file must already exist, since Windows looks the short name up on disk. On success n is
    // the length without the terminator; on failure it is 0 and the result is an empty string.
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = ::GetShortPathNameW(fs::path(name).wstring().c_str(), buffer, MAX_PATH);
    return fs::path(std::wstring(buffer, n)).string();
}
#endif

TEST(FileLocation, SpellingsOfOnePlaceGiveOneTextAndOtherPlacesAnother) {
    struct Case {
        std::string_view name;
        std::string first;
        std::string second;
    };
    ScratchDir dir;
    write_bytes("LongerName.kqv", "x");
    write_bytes("other.kqv", "y");
    fs::create_directory("sub");
    const std::string here = current_directory();
    // Built only after the files and the folder exist, because short_name_of queries
    // LongerName.kqv while this list is being initialised.
    const std::vector<Case> same{
        {"through a folder", "sub/../LongerName.kqv", "LongerName.kqv"},
        {"the current folder", "./LongerName.kqv", "LongerName.kqv"},
        {"absolute", here + "/LongerName.kqv", "LongerName.kqv"},
        {"a name not made yet", "sub/../new.kq4", "new.kq4"},
        {"in a folder not made yet", "none/../new.kq4", "new.kq4"},
#ifdef _WIN32  // names ignore letter case, and have short names, on Windows only
        {"letter case", "LONGERNAME.KQV", "LongerName.kqv"},
        {"letter case of a name not made yet", "_WORK.KQV", "_work.kqv"},
        {"backslashes", ".\\SUB\\..\\longername.kqv", "LongerName.kqv"},
        {"short 8.3 name", short_name_of("LongerName.kqv"), "LongerName.kqv"},
#endif
    };
    for (const Case& c : same) {
        SCOPED_TRACE(c.name);
        // Both functions are compared only with themselves, on two spellings; nothing here
        // requires them to return the same text as each other.
        EXPECT_EQ(resolved_location(c.first), resolved_location(c.second));
        EXPECT_EQ(entry_location(c.first), entry_location(c.second));
    }
    EXPECT_NE(resolved_location("LongerName.kqv"), resolved_location("other.kqv"));
    // The last name is the same and neither file exists, so the folder part alone has to keep the
    // two results apart.
    EXPECT_NE(resolved_location("new.kq4"), resolved_location("sub/new.kq4"));
}

TEST(FileIdentity, SameFileKnowsAFileByAnySpellingAndOnlyThatFile) {
    struct Case {
        std::string_view name;
        std::string first;
        std::string second;
        bool same;
    };
    ScratchDir dir;
    write_bytes("LongerName.kqv", "x");
    write_bytes("other.kqv", "x");
    fs::create_directory("sub");
    // The two files hold the same byte on purpose, so comparing contents would wrongly match them.
    // A missing file isn't the same as anything, not even itself under one spelling.
    const std::vector<Case> cases{
        {"one path", "LongerName.kqv", "LongerName.kqv", true},
        {"through a folder", "sub/../LongerName.kqv", "LongerName.kqv", true},
        {"another file with the same bytes", "other.kqv", "LongerName.kqv", false},
        {"a missing file", "missing.kqv", "missing.kqv", false},
#ifdef _WIN32  // names ignore letter case, and have short names, on Windows only
        {"letter case", "LONGERNAME.KQV", "LongerName.kqv", true},
        {"short 8.3 name", short_name_of("LongerName.kqv"), "LongerName.kqv", true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(same_file(c.first, c.second), c.same);
    }
}

TEST(FileNames, TheFolderOfAPathKeepsItsUtf8Text) {
    struct Case {
        std::string_view name;
        std::string path;
        std::string folder;
    };
    const Case cases[] = {
        {"bare name", "記録.KQV", "."},
        {"Japanese folder", "スコア/記録.KQV", "スコア"},
        {"nested", "a/ゴルフ/c.kq4", "a/ゴルフ"},
    };
    // No scratch folder is needed: these paths don't have to exist for the folder part to be
    // found. A bare name gives "." rather than empty text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folder_of(c.path), c.folder);
    }
}

TEST(FilePermissions, ANewFileHasTheOwnersWriteBitAsAsked) {
    ScratchDir dir;
    File read_only = File::create_new("read-only.tmp", 0400);
    File writable = File::create_new("writable.tmp", owner_only);
    // The mode governs later opens, not the handle that created the file, so a file can be created
    // read-only and still be filled.
    read_only.write_at(0, std::string_view("still writable through its own handle"));
    // Only the owner's write bit, 0200, is tested; the remaining mode bits are left open.
    EXPECT_EQ(read_only.permissions() & 0200, 0u);
    EXPECT_EQ(writable.permissions() & 0200, 0200u);
    writable.set_permissions(0400);
    EXPECT_EQ(writable.permissions() & 0200, 0u);
}

TEST(RemoveEntry, RemovesFilesEvenReadOnlyOnesItMadeButNeverAFolder) {
    ScratchDir dir;
    write_bytes("file.tmp", "x");
    // Closed at once, so that no handle from this test is open when the entry is removed below.
    File::create_new("own-read-only.tmp", 0400).close();
    fs::create_directory("folder");

    EXPECT_TRUE(remove_entry("file.tmp"));
    EXPECT_TRUE(remove_entry("own-read-only.tmp"));
    // A missing entry is reported by false, not by an exception, so a caller can remove a name
    // without checking first.
    EXPECT_FALSE(remove_entry("missing.tmp"));
    // The folder is empty, so it is refused for being a folder and not for its contents; the last
    // check shows that it is still there.
    EXPECT_THROW(remove_entry("folder"), FileError);
    EXPECT_EQ(entry_kind("file.tmp"), EntryKind::missing);
    EXPECT_EQ(entry_kind("own-read-only.tmp"), EntryKind::missing);
    EXPECT_EQ(entry_kind("folder"), EntryKind::directory);
}

#ifdef _WIN32  // POSIX removes a read-only file like any other
// write_bytes makes the file and the attribute is set afterwards, unlike own-read-only.tmp above,
// which File::create_new made read-only from the start. The checks after the removal attempt use
// EXPECT, so even a failure reaches the final line that clears the attribute, without which
// Windows would refuse to delete the file.
TEST(RemoveEntry, AReadOnlyFileThisProcessDidNotMakeStays) {
    ScratchDir dir;
    write_bytes("theirs.kq4", "kept");
    ASSERT_TRUE(::SetFileAttributesW(L"theirs.kq4", FILE_ATTRIBUTE_READONLY));
    EXPECT_THROW(remove_entry("theirs.kq4"), FileError);
    EXPECT_EQ(entry_kind("theirs.kq4"), EntryKind::regular);
    ::SetFileAttributesW(L"theirs.kq4", FILE_ATTRIBUTE_NORMAL);
}

TEST(EntryKind, AHiddenOrSystemFileIsARegularFile) {
    ScratchDir dir;
    write_bytes("hidden.kq4", "x");
    // Asserted because without these attributes the checks below would pass on an ordinary file
    // and prove nothing.
    ASSERT_TRUE(::SetFileAttributesW(L"hidden.kq4", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(entry_kind("hidden.kq4"), EntryKind::regular);
    EXPECT_TRUE(regular_file_exists("hidden.kq4"));
}
#endif

TEST(FolderLockTest, AnotherLockOfTheFolderWaitsAndFailsWhileOneIsHeld) {
    ScratchDir dir;
    fs::create_directory("sub");
    // Held by pointer so that the lock can be released in the middle of the test by destroying its
    // owner.
    auto first = std::make_unique<FolderLock>(current_directory());
    ASSERT_TRUE(first->lock(std::chrono::milliseconds(0)));

    FolderLock other_folder("sub");
    // Locking a folder doesn't extend to its subfolders: this succeeds while the parent is still
    // held.
    EXPECT_TRUE(other_folder.lock(std::chrono::milliseconds(0)));
    FolderLock second("sub/..");  // the same folder, spelt otherwise
    const auto start = std::chrono::steady_clock::now();
    // Both locks belong to one process, so exclusion has to work between FolderLock objects and
    // not just between processes.
    EXPECT_FALSE(second.lock(std::chrono::milliseconds(100)));
    // The start time is taken before the call, so a lock that gave up at once instead of waiting
    // out its 100 ms would fail here.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

    first.reset();
    // The object that timed out is used again, so a failed attempt must leave it able to retry. A
    // zero wait is enough because destroying the first lock has already freed the folder.
    EXPECT_TRUE(second.lock(std::chrono::milliseconds(0)));
}

}  // namespace
}  // namespace kqv
