// The file layer's promises that the run relies on, on every platform, with the cases
// that only one platform has chosen at build time.
#include "system/file_ops.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "failures/errors.h"
#include "messages/messages.h"
#include "support/file_observer.h"
#include "support/scratch_dir.h"

#ifdef _WIN32
#include "system/win32_support.h"

#include "windows/held_file.h"
#endif

namespace kqv {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::ScratchDir;
using test::write_bytes;
using namespace std::chrono_literals;

#ifdef _WIN32
// The 8.3 short name of an existing file in the current folder.
std::string short_name_of(const std::string& name) {
    wchar_t buffer[MAX_PATH] = {};
    // On success n counts the characters without the terminating null, so the name is built from
    // exactly those. On a failure n is 0 and the result is an empty string, so the file has to
    // exist before this is called.
    const DWORD n = ::GetShortPathNameW(fs::path(name).wstring().c_str(), buffer, MAX_PATH);
    return fs::path(std::wstring(buffer, n)).string();
}

#endif

// Puts both spellings of a pair through resolved_location and entry_location and compares the
// texts, so no particular form of the text is demanded, only that it is the same for one place.
TEST(FileLocation, SpellingsOfOnePlaceGiveOneTextAndOtherPlacesAnother) {
    struct Case {
        std::string_view name;
        std::string first;
        std::string second;
    };
    // Has to come first: it makes the new folder the current one, and the relative names and
    // current_directory() below depend on that.
    ScratchDir dir;
    write_bytes("LongerName.kqv", "x");
    write_bytes("other.kqv", "y");
    fs::create_directory("sub");
    const std::string here = current_directory();
    // Neither new.kq4 nor the folder none is ever made, so those rows need a location worked out
    // for something that is not on the disk. LongerName has more than eight characters, so that a
    // short 8.3 name for it differs from the long one.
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
        EXPECT_EQ(resolved_location(c.first), resolved_location(c.second));
        EXPECT_EQ(entry_location(c.first), entry_location(c.second));
    }
    EXPECT_NE(resolved_location("LongerName.kqv"), resolved_location("other.kqv"));
    // The last part of the name is the same in both, so the folder has to count in the location.
    EXPECT_NE(resolved_location("new.kq4"), resolved_location("sub/new.kq4"));
}

// Checks that sameness is a matter of which file it is, not of how its name is spelt or what it
// holds.
TEST(FileIdentity, SameFileKnowsAFileByAnySpellingAndOnlyThatFile) {
    struct Case {
        std::string_view name;
        std::string first;
        std::string second;
        bool same;
    };
    ScratchDir dir;
    write_bytes("LongerName.kqv", "x");
    // The same single byte as in LongerName.kqv, so that a comparison by contents or size would
    // wrongly call the two one file.
    write_bytes("other.kqv", "x");
    fs::create_directory("sub");
    // A missing file is not even the same as itself: the answer is false, without an exception,
    // although both paths are equal.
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

// No folder or file is made here, so folder_of has to work from the text of the path alone.
TEST(FileNames, TheFolderOfAPathKeepsItsUtf8Text) {
    struct Case {
        std::string_view name;
        std::string path;
        std::string folder;
    };
    // A bare name gives "." and not an empty text, so the result can be used as a folder as it is.
    // The Japanese rows would show a conversion through a narrow code page that loses characters.
    const Case cases[] = {
        {"bare name", "記録.KQV", "."},
        {"Japanese folder", "スコア/記録.KQV", "スコア"},
        {"nested", "a/ゴルフ/c.kq4", "a/ゴルフ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(folder_of(c.path), c.folder);
    }
}

// Modes are octal as on POSIX: 0400 lets the owner read, and 0200 is the owner's write bit, the
// only bit these checks look at.
TEST(FilePermissions, ANewFileHasTheOwnersWriteBitAsAsked) {
    ScratchDir dir;
    File read_only = File::create_new("read-only.tmp", 0400);
    File writable = File::create_new("writable.tmp", owner_only);
    // Must not throw: the right to write belongs to the handle opened at creation, so a file can
    // be made read-only from the start and still be filled.
    read_only.write_at(0, std::string_view("still writable through its own handle"));
    EXPECT_EQ(read_only.permissions() & 0200, 0u);
    EXPECT_EQ(writable.permissions() & 0200, 0200u);
    // Changes the mode of a file that is already open, through the same object that made it.
    writable.set_permissions(0400);
    EXPECT_EQ(writable.permissions() & 0200, 0u);
}

// Covers the three outcomes of remove_entry: true when it removed something, false when nothing
// stood there, and a FileError for a folder.
TEST(RemoveEntry, RemovesFilesEvenReadOnlyOnesItMadeButNeverAFolder) {
    ScratchDir dir;
    write_bytes("file.tmp", "x");
    // Closed at once, so that the removal below meets a read-only file with no handle of this test
    // left on it. Windows refuses a plain deletion of such a file, so the layer has to do more
    // than ask for one.
    File::create_new("own-read-only.tmp", 0400).close();
    fs::create_directory("folder");

    EXPECT_TRUE(remove_entry("file.tmp"));
    EXPECT_TRUE(remove_entry("own-read-only.tmp"));
    EXPECT_FALSE(remove_entry("missing.tmp"));
    EXPECT_THROW(remove_entry("folder"), FileError);
    EXPECT_EQ(entry_kind("file.tmp"), EntryKind::missing);
    EXPECT_EQ(entry_kind("own-read-only.tmp"), EntryKind::missing);
    // The refused folder must still be there, although it is empty and could have been removed.
    EXPECT_EQ(entry_kind("folder"), EntryKind::directory);
}

#ifdef _WIN32  // POSIX removes a read-only file like any other
// The counterpart of own-read-only.tmp above: the same attribute, but on a file that was not made
// through File::create_new, so the removal has to be refused.
TEST(RemoveEntry, AReadOnlyFileThisProcessDidNotMakeStays) {
    ScratchDir dir;
    write_bytes("theirs.kq4", "kept");
    ASSERT_TRUE(::SetFileAttributesW(L"theirs.kq4", FILE_ATTRIBUTE_READONLY));
    EXPECT_THROW(remove_entry("theirs.kq4"), FileError);
    EXPECT_EQ(entry_kind("theirs.kq4"), EntryKind::regular);
    ::SetFileAttributesW(L"theirs.kq4", FILE_ATTRIBUTE_NORMAL);
}

// Device names and streams name no file, and nothing there is touched to tell.
TEST(EntryKind, DeviceNamesAndStreamsNameNoFileOnWindows) {
    ScratchDir dir;
    // The escapes are the UTF-8 bytes of superscript digits: C2 B9, C2 B2 and C2 B3 are one, two
    // and three, which Windows accepts as port numbers, and E2 81 B4 is four, which it does not. A
    // device name counts with an extension, in a folder and in either letter case. A colon marks a
    // stream except where it belongs to the drive, as in C:\golf\X.KQ4.
    const struct {
        std::string_view name;
        std::string path;
        bool device_or_stream;
    } cases[] = {
        {"the null device", "NUL", true},
        {"a device with an extension, small letters", "nul.KQ4", true},
        {"a device in a folder", "folder\\Com7.txt", true},
        {"a device with spaces before the dot", "aux .kq4", true},
        {"a printer port", "LPT1", true},
        {"a port by a superscript digit", "COM\xC2\xB9", true},
        {"a printer port by a superscript digit, small letters", "lpt\xC2\xB2.KQ4", true},
        {"a superscript port in a folder", "folder\\Com\xC2\xB3.txt", true},
        {"a stream of a file", "X.KQ4:s", true},
        {"a stream with a drive", "C:\\golf\\X.KQ4:s", true},
        {"a name that starts like a device", "NULL.KQ4", false},
        {"port zero is no device", "COM0.KQ4", false},
        {"superscript four is no port", "COM\xE2\x81\xB4.KQ4", false},
        {"a superscript digit after a port's number", "LPT1\xC2\xB9.KQ4", false},
        {"a drive alone", "C:\\golf\\X.KQ4", false},
        {"an ordinary name", "X.KQ4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(names_no_file(c.path), c.device_or_stream);
        // entry_kind is asked only about devices and streams. For an ordinary name such as
        // C:\golf\X.KQ4 the answer would depend on the disk of the machine.
        if (c.device_or_stream) {
            EXPECT_EQ(entry_kind(c.path), EntryKind::other);
        }
    }
    // Opening a path such as X.KQ4:s for writing would have created the file X.KQ4, so an empty
    // folder shows that the questions above left nothing behind.
    EXPECT_TRUE(std::filesystem::is_empty("."));
}

// Both attributes are set together, and neither may turn the answer into EntryKind::other or
// EntryKind::missing.
TEST(EntryKind, AHiddenOrSystemFileIsARegularFile) {
    ScratchDir dir;
    write_bytes("hidden.kq4", "x");
    ASSERT_TRUE(::SetFileAttributesW(L"hidden.kq4", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_EQ(entry_kind("hidden.kq4"), EntryKind::regular);
    EXPECT_TRUE(regular_file_exists("hidden.kq4"));
}
#endif

// An interrupt is never lost: one that comes after the caller took the held one (or saw
// none) reaches the process's own handling once the catcher goes.
TEST(InterruptCatcherTest, AnInterruptAfterTheTakeIsDeliveredWhenTheCatcherGoes) {
    // Static because the handler is a lambda without captures, the only kind that converts to a
    // plain function pointer, and so cannot reach a local variable. volatile sig_atomic_t is the
    // type that a signal handler may set.
    static volatile std::sig_atomic_t delivered = 0;
    void (*const note_delivery)(int) = [](int) { delivered = 1; };
    // Installed before any catcher exists, so that it is the process's own handling while the test
    // runs. The earlier handler is kept and put back at the end, for the tests that follow in this
    // process.
    const auto previous = std::signal(SIGINT, note_delivery);
    for (const bool one_held_first : {false, true}) {
        SCOPED_TRACE(one_held_first ? "after one that was taken" : "after none");
        delivered = 0;
        {
            // Lives in a block of its own, so that its destructor runs before the last check of
            // each round.
            InterruptCatcher catcher;
            if (one_held_first)
                std::raise(SIGTERM);
            catcher.take();
            std::raise(SIGINT);
            EXPECT_EQ(delivered, 0) << "delivered while the catcher lived";
        }
        EXPECT_EQ(delivered, one_held_first ? 0 : 1);
    }
    std::signal(SIGINT, previous);
}

// Uses zero waits where the answer must come at once and a short wait where the lock must stay
// refused, so that the test can check the waiting as well as the result.
TEST(FolderLockTest, AnotherLockOfTheFolderWaitsAndFailsWhileOneIsHeld) {
    ScratchDir dir;
    fs::create_directory("sub");
    // On the heap so that it can be destroyed, and the lock let go, in the middle of the test
    // while second still exists.
    auto first = std::make_unique<FolderLock>(current_directory());
    ASSERT_TRUE(first->lock(std::chrono::milliseconds(0)));

    // A folder inside the locked one has a lock of its own, so holding the outer one does not
    // block it.
    FolderLock other_folder("sub");
    EXPECT_TRUE(other_folder.lock(std::chrono::milliseconds(0)));
    FolderLock second("sub/..");  // the same folder, spelt otherwise
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.lock(std::chrono::milliseconds(100)));
    // The refusal must come only after the whole 100 ms have been used, not at the first failed
    // try.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

    first.reset();
    // The object whose earlier try ran out of time can be used again; a failed lock leaves it fit
    // for another try.
    EXPECT_TRUE(second.lock(std::chrono::milliseconds(0)));
}

// The first part counts the calls during a wait that runs out, the second ends a long wait by an
// exception from the callback.
TEST(FolderLockTest, TheWaitCallsBetweenTriesAtEveryPollAndStopsWhenItThrows) {
    ScratchDir dir;
    FolderLock first(current_directory());
    ASSERT_TRUE(first.lock(0ms));

    int calls = 0;
    FolderLock waiting(".");
    // Also the start for the last check, so its 5 s cover both waits.
    const auto start = std::chrono::steady_clock::now();
    // The wait is ten poll intervals long, which leaves room for about ten calls. The upper bound
    // of 11 allows one more at the edge, and the lower bound of 3 allows for a slow machine that
    // sleeps longer than asked.
    EXPECT_FALSE(waiting.lock(10 * lock_poll_interval, [&] { ++calls; }));
    EXPECT_GE(calls, 3);
    EXPECT_LE(calls, 11);

    // A type that nothing else throws, so that catching it proves that the callback's own
    // exception came through lock() unchanged.
    struct Stop {};
    calls = 0;
    FolderLock stopped(".");
    // The second call throws, so lock() must leave with about 28 s or more of its 30 s unused and
    // must not call again: the count stays at 2.
    EXPECT_THROW(stopped.lock(30s,
                              [&] {
                                  if (++calls == 2)
                                      throw Stop{};
                              }),
                 Stop);
    EXPECT_EQ(calls, 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// Fails the first announced change of one kind.
class FailAt : public test::ScopedFileObserver {
  public:
    explicit FailAt(FileChange change) : change_(change) {}
    // Other kinds of change pass through and go ahead. The failure carries the path announced and
    // an io_error, so it looks like one that the system reported.
    void before(FileChange change, const std::string& path) override {
        if (change == change_)
            throw FileError(Failure{.kind = FailureKind::file_operation,
                                    .file = path,
                                    .text = "simulated failure",
                                    .system = std::make_error_code(std::errc::io_error)});
    }

  private:
    FileChange change_;
};

// The changes announced while it lives.
class FileChangeLog : public test::ScopedFileObserver {
  public:
    // Only takes notes and does not throw, so the announced change goes ahead. The vector keeps
    // the order of the announcements and any repeats.
    void before(FileChange change, const std::string&) override { changes.push_back(change); }
    std::vector<FileChange> changes;
};

// Makes each way of creating a file fail at the announcement FileChange::created, when the file
// already stands on the disk, and checks that the creation cleans up after itself.
TEST(CreateNew, AFailureOnceTheFileExistsLeavesNoFile) {
    struct Case {
        std::string_view name;
        std::function<File(const std::string&)> create;
    };
    // The read-only row is the hard one on Windows, where a file with that attribute cannot simply
    // be deleted. The cleanup has to cope with it.
    const std::vector<Case> cases{
        {"owner only", [](const std::string& path) { return File::create_new(path, owner_only); }},
        {"read-only", [](const std::string& path) { return File::create_new(path, 0400); }},
        {"usual mode", [](const std::string& path) { return File::create_new_usual(path); }},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Bound to this block: once it is gone, the second creation below meets no simulated
            // failure.
            const FailAt fail(FileChange::created);
            EXPECT_THROW(c.create("new.tmp"), FileError);
        }
        EXPECT_EQ(entry_kind("new.tmp"), EntryKind::missing);
        // The name is free again.
        File made = c.create("new.tmp");
        // The handle is closed before the removal, and the file removed because the cases share
        // one folder and one name.
        made.close();
        EXPECT_TRUE(remove_entry("new.tmp"));
    }
}

// Fails every lookup as a system that cannot tell what stands at a path would.
class FailLookUps : public test::ScopedFileObserver {
  public:
    // Puts the path that was being looked up into the failure, which is how the test below can
    // tell which path was asked about.
    void before_look_up(const std::string& path) override {
        throw FileError(Failure{.kind = FailureKind::file_look_up,
                                .file = path,
                                .system = std::make_error_code(std::errc::io_error)});
    }
};

// A false or a "missing" given in place of an error could let a caller treat a file that exists as
// absent, so each of these functions has to let the FileError through.
TEST(LookUps, ALookUpThatFailsIsAFailureNeverAnAnswer) {
    struct Case {
        std::string_view name;
        std::string path;  // the one looked up first
        std::function<void()> look_up;
    };
    ScratchDir dir;
    write_bytes("file.kq4", "x");
    // The rows cover names that exist and names that do not, since the simulated error must win in
    // both cases. For same_file, which is given two paths, the failure has to name the first.
    const std::vector<Case> cases{
        {"a regular file", "file.kq4", [] { static_cast<void>(regular_file_exists("file.kq4")); }},
        {"no file", "missing.kq4", [] { static_cast<void>(regular_file_exists("missing.kq4")); }},
        {"a folder", ".", [] { static_cast<void>(directory_exists(".")); }},
        {"one file by two names", "file.kq4",
         [] { static_cast<void>(same_file("file.kq4", "./file.kq4")); }},
        {"what stands at a name", "missing.kq4",
         [] { static_cast<void>(entry_kind("missing.kq4")); }},
        {"who a file is", "file.kq4", [] { static_cast<void>(identity_of("file.kq4")); }},
    };
    const FailLookUps fail;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Caught by hand and not with EXPECT_THROW, because the kind and the path inside the
        // failure are checked too. Reaching ADD_FAILURE means that the lookup returned normally.
        try {
            c.look_up();
            ADD_FAILURE() << "the lookup answered";
        } catch (const FileError& error) {
            EXPECT_EQ(error.failure().kind, FailureKind::file_look_up);
            EXPECT_EQ(error.failure().file, c.path);
        }
    }
}

// Goes through the three situations of a rename: onto an existing file, onto a free name, and from
// a source that does not exist.
TEST(RenameReplacing, TheNewFileTakesTheNameAndTheOldOneIsGone) {
    ScratchDir dir;
    write_bytes("target.kq4", "old contents");
    write_bytes("new.tmp", "new");
    rename_replacing("new.tmp", "target.kq4");
    EXPECT_EQ(read_bytes("target.kq4"), "new");
    EXPECT_EQ(entry_kind("new.tmp"), EntryKind::missing);

    write_bytes("second.tmp", "to a free name");
    rename_replacing("second.tmp", "free.kq4");
    EXPECT_EQ(read_bytes("free.kq4"), "to a free name");

    // On a failure the target is reported as file and the source as other_file. A caller that
    // shows the message relies on this order.
    try {
        rename_replacing("missing.tmp", "target.kq4");
        ADD_FAILURE() << "renaming a missing file succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.failure().kind, FailureKind::file_replace);
        EXPECT_EQ(error.failure().file, "target.kq4");
        EXPECT_EQ(error.failure().other_file, "missing.tmp");
    }
    // The failed rename must not have removed or emptied the target on its way; it still holds
    // what the first rename put there.
    EXPECT_EQ(read_bytes("target.kq4"), "new");
}

// Identities are compared with each other and never with fixed values, since those depend on the
// file system.
TEST(FileIdentityTest, OneFolderOrFileByAnySpellingIsOneIdentityAndOthersDiffer) {
    ScratchDir dir;
    fs::create_directory("LongFolderName");
    fs::create_directory("other");
    write_bytes("LongFolderName/file.kq4", "x");
    // Same name and same contents as the file in LongFolderName, so only a true identity can tell
    // the two apart.
    write_bytes("other/file.kq4", "x");

    const FileIdentity folder = identity_of("LongFolderName");
    EXPECT_EQ(identity_of("other/../LongFolderName"), folder);
    EXPECT_EQ(identity_of(current_directory() + "/LongFolderName"), folder);
    EXPECT_NE(identity_of("other"), folder);
    EXPECT_NE(identity_of("LongFolderName/file.kq4"), identity_of("other/file.kq4"));
    EXPECT_NE(identity_of("LongFolderName/file.kq4"), folder);
#ifdef _WIN32  // names ignore letter case, and have short names, on Windows only
    EXPECT_EQ(identity_of("LONGFOLDERNAME"), folder);
    EXPECT_EQ(identity_of(short_name_of("LongFolderName")), folder);
    // Mixes the two kinds of spelling in one path: a short folder name, and the file's name in
    // capitals.
    EXPECT_EQ(identity_of(short_name_of("LongFolderName") + "\\FILE.KQ4"),
              identity_of("LongFolderName/file.kq4"));
#endif
    // Unlike same_file, which answers false for a missing file, identity_of has nothing to return
    // and must throw.
    try {
        identity_of("missing");
        ADD_FAILURE() << "a missing file has an identity";
    } catch (const FileError& error) {
        EXPECT_EQ(error.failure().kind, FailureKind::file_look_up);
        EXPECT_EQ(error.failure().file, "missing");
    }
}

#ifdef _WIN32
// Windows allows an unpaired surrogate in a name. A path that holds one has no UTF-8: the
// layer refuses it as the failure of what was asked, never answers with another name.
TEST(FileNames, APathTheSystemGivesWithNoUtf8IsRefusedNeverRenamed) {
    // Its destructor first goes back to the previous folder and then deletes. The order matters
    // here, because Windows does not remove a folder while it is the current folder of a process,
    // as the odd one inside it will be.
    const ScratchDir dir;
    // D800 is the first half of a surrogate pair, and no second half follows it, so the name
    // cannot be turned into valid UTF-8.
    const std::wstring odd = std::wstring(L"odd") + L'\xD800';
    // Some systems or file systems may refuse such a name. The test is then skipped, since there
    // is no path to ask about.
    if (!::CreateDirectoryW(odd.c_str(), nullptr) || !::SetCurrentDirectoryW(odd.c_str()))
        GTEST_SKIP() << "no folder with an unpaired surrogate here (error " << ::GetLastError()
                     << ")";
    struct Case {
        std::string_view name;
        FailureKind kind;
        std::string file;
        std::function<void()> look_up;
    };
    // Both failures name what the caller asked for, "." or card.kqv, and not the full path, which
    // could not be written as UTF-8.
    const std::vector<Case> cases{
        {"the current folder", FailureKind::folder_tell_current, ".",
         [] { static_cast<void>(current_directory()); }},
        {"where a name in it leads", FailureKind::file_look_up, "card.kqv",
         [] { static_cast<void>(resolved_location("card.kqv")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.look_up();
            ADD_FAILURE() << "the look-up answered";
        } catch (const FileError& error) {
            EXPECT_EQ(error.failure().kind, c.kind);
            EXPECT_EQ(error.failure().file, c.file);
            EXPECT_EQ(error.failure().system.value(),
                      static_cast<int>(ERROR_NO_UNICODE_TRANSLATION));
        }
    }
}

// A file that another program holds: the layer waits a bounded time for it, then fails
// with the reason, leaving the file as it was.
TEST(HeldFiles, RenameRemoveAndOpenWaitForAHoldAndGiveUpOnALongOne) {
    // Each row lets a holder open target.kq4 with a given sharing for a given time, runs one
    // operation against it, and checks the result, the time it took and the files left behind.
    enum class Operation { rename_onto, remove, open_to_read };
    struct Case {
        std::string_view name;
        Operation operation;
        test::Sharing sharing;
        // How long the holder keeps the file unless it is released earlier, as the test does once
        // the operation has returned.
        std::chrono::milliseconds hold;
        bool succeeds;
        std::chrono::milliseconds at_least;  // from the moment the hold is in place
        std::chrono::milliseconds at_most;
    };
    using test::Sharing;
    // Asked once, before the table is built, because the outcome and the time limit of one row
    // depend on it.
    const bool posix_rename = test::renames_with_posix_semantics();
    // The holds are chosen around the layer's own wait. One of 300 ms ends within it, so the
    // operation succeeds, but not before 250 ms, which leaves 50 ms of slack. One of 10 s outlasts
    // it, so the operation fails after 1800 to 3500 ms, well before the holder would have let go.
    // Rows with a lower limit of 0 ms are those where the sharing may let the operation through
    // without a wait.
    const std::vector<Case> cases{
        // Replaced at once where the system renames with POSIX semantics (NTFS from
        // Windows 10 1809), else once the holder lets go.
        {"replacing a file held with delete sharing", Operation::rename_onto, Sharing::read_delete,
         300ms, true, 0ms, 2500ms},
        {"replacing a file held with delete sharing for long", Operation::rename_onto,
         Sharing::read_delete, 10s, posix_rename, 0ms, posix_rename ? 1500ms : 3500ms},
        {"replacing a file held for a moment", Operation::rename_onto, Sharing::read, 300ms, true,
         250ms, 2500ms},
        {"replacing a file held for long", Operation::rename_onto, Sharing::read, 10s, false,
         1800ms, 3500ms},
        {"removing a file held with delete sharing", Operation::remove, Sharing::read_delete, 10s,
         true, 0ms, 1500ms},
        {"removing a file held for a moment", Operation::remove, Sharing::read, 300ms, true, 250ms,
         2500ms},
        {"removing a file held for long", Operation::remove, Sharing::read, 10s, false, 1800ms,
         3500ms},
        {"reading a file held with read sharing", Operation::open_to_read, Sharing::read, 10s, true,
         0ms, 1500ms},
        {"reading a file held for a moment", Operation::open_to_read, Sharing::none, 300ms, true,
         250ms, 2500ms},
        {"reading a file held for long", Operation::open_to_read, Sharing::none, 10s, false, 1800ms,
         3500ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row, so that a file changed or removed by one row does not affect
        // the next.
        ScratchDir dir;
        write_bytes("target.kq4", "old contents");
        write_bytes("new.tmp", "new contents");
        // Optional, so that the hold can be ended by reset() before the files are inspected.
        std::optional<test::HeldFile> held;
        held.emplace("target.kq4", c.sharing, c.hold);

        const auto start = std::chrono::steady_clock::now();
        // The failure is only stored in the catch and judged later, because the time must be taken
        // and the holder released first, whether the operation succeeded or not.
        std::optional<Failure> failure;
        try {
            switch (c.operation) {
                case Operation::rename_onto:
                    rename_replacing("new.tmp", "target.kq4");
                    break;
                case Operation::remove:
                    EXPECT_TRUE(remove_entry("target.kq4"));
                    break;
                case Operation::open_to_read: {
                    const File file = File::open_for_reading("target.kq4");
                    // The buffer of 32 bytes is larger than the 12 of "old contents", and read_at
                    // returns the number it read, so the resize cuts the text to what the file
                    // really holds.
                    std::string got(32, '\0');
                    got.resize(file.read_at(0, got));
                    EXPECT_EQ(got, "old contents");
                    break;
                }
            }
        } catch (const FileError& error) {
            failure = error.failure();
        }
        // Taken before the holder is released, so that ending the hold is not counted as part of
        // the operation.
        const auto took = std::chrono::steady_clock::now() - start;
        held.reset();  // the holder lets go (a deletion it held back completes)

        EXPECT_GE(took, c.at_least);
        EXPECT_LE(took, c.at_most);
        if (c.succeeds) {
            // The message is built only when the check fails, which is when failure holds a value,
            // so the dereference is sound.
            EXPECT_FALSE(failure) << render(*failure, Language::english);
            if (c.operation == Operation::rename_onto) {
                EXPECT_EQ(read_bytes("target.kq4"), "new contents");
            } else if (c.operation == Operation::remove) {
                // Can be asked only after the holder has gone: Windows may keep the name of a
                // deleted file until the last handle on it is closed.
                EXPECT_EQ(entry_kind("target.kq4"), EntryKind::missing);
            }
            continue;
        }
        // ASSERT and not EXPECT, because the lines below dereference failure and must not run when
        // it is empty.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->file, "target.kq4");
        // Windows reports a held file with one code or the other depending on the operation, so
        // either is accepted as the reason.
        const bool busy =
            failure->system == std::error_code(ERROR_SHARING_VIOLATION, std::system_category());
        const bool denied =
            failure->system == std::error_code(ERROR_ACCESS_DENIED, std::system_category());
        EXPECT_TRUE(busy || denied) << render(*failure, Language::english);
        // Readable here because the hold has ended; a holder with Sharing::none would have kept
        // this read out as well.
        EXPECT_EQ(read_bytes("target.kq4"), "old contents");
        if (c.operation == Operation::rename_onto) {
            EXPECT_EQ(failure->kind, FailureKind::file_replace);
            EXPECT_EQ(failure->other_file, "new.tmp");
            // The new contents must survive a failed replacement under their temporary name, so
            // that nothing is lost on either side.
            EXPECT_EQ(read_bytes("new.tmp"), "new contents");
        }
    }
}

// Windows can answer "access denied" both for a read-only file and for a held one. The limit of
// 500 ms, against at least 1800 ms for a long hold, shows that the layer tells them apart and does
// not wait for something that will not pass by itself.
TEST(HeldFiles, AReadOnlyFileIsNotWaitedFor) {
    ScratchDir dir;
    write_bytes("theirs.kq4", "kept");
    ASSERT_TRUE(::SetFileAttributesW(L"theirs.kq4", FILE_ATTRIBUTE_READONLY));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(remove_entry("theirs.kq4"), FileError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    EXPECT_EQ(read_bytes("theirs.kq4"), "kept");
    ::SetFileAttributesW(L"theirs.kq4", FILE_ATTRIBUTE_NORMAL);
}

// Separates "nothing there" from "cannot tell", first for entry_kind and then for the lookups that
// answer with a bool.
TEST(EntryKind, OnlyANameWithNothingThereIsMissingAndAFailedLookIsAFailure) {
    ScratchDir dir;
    write_bytes("file.kq4", "x");
    fs::create_directory("folder");
    EXPECT_EQ(entry_kind("file.kq4"), EntryKind::regular);
    EXPECT_EQ(entry_kind("folder"), EntryKind::directory);
    EXPECT_EQ(entry_kind("missing.kq4"), EntryKind::missing);
    // A missing folder on the way also means that nothing stands at the name, so this is an answer
    // and not a failure.
    EXPECT_EQ(entry_kind("no-folder/missing.kq4"), EntryKind::missing);
    // A name the system will not look up: something may stand there under another
    // spelling, so nothing is known.
    try {
        // Windows does not allow < and > in a file name, so the system rejects the lookup itself.
        const EntryKind kind = entry_kind("bad<name>.kq4");
        ADD_FAILURE() << "a name that cannot be looked up is " << static_cast<int>(kind);
    } catch (const FileError& error) {
        EXPECT_EQ(error.failure().kind, FailureKind::file_look_up);
    }
    // The lookups that follow links answer alike.
    const struct {
        std::string_view name;
        std::function<bool(const std::string&)> look_up;
    } look_ups[] = {
        {"regular_file_exists", regular_file_exists},
        {"directory_exists", directory_exists},
        {"same_file", [](const std::string& path) { return same_file(path, path); }},
    };
    for (const auto& l : look_ups) {
        SCOPED_TRACE(l.name);
        EXPECT_FALSE(l.look_up("missing.kq4"));
        EXPECT_FALSE(l.look_up("no-folder\\missing.kq4"));
        // Here a part of the path that should be a folder is a regular file. Nothing can stand
        // below it, so the answer is again false.
        EXPECT_FALSE(l.look_up("file.kq4\\under-a-file.kq4"));
        EXPECT_FALSE(l.look_up("NUL"));  // a device, not a file
        try {
            const bool found = l.look_up("bad<name>.kq4");
            ADD_FAILURE() << "a name that cannot be looked up answered " << found;
        } catch (const FileError& error) {
            EXPECT_EQ(error.failure().kind, FailureKind::file_look_up);
            EXPECT_EQ(error.failure().file, "bad<name>.kq4");
            EXPECT_EQ(error.failure().system,
                      std::error_code(ERROR_INVALID_NAME, std::system_category()));
        }
    }
}

// Whether a file here keeps its archive attribute cleared (wine shows every file archived).
bool keeps_archive_cleared() {
    const ScratchDir dir;
    write_bytes("probe.tmp", "x");
    // The attribute is read in two ways, through an open handle and by name, and both must show it
    // cleared. A failure to set it counts as no, and so does a failed query by name, whose result
    // has every bit set, the archive bit included.
    return ::SetFileAttributesW(L"probe.tmp", FILE_ATTRIBUTE_NORMAL) &&
           (File::open_for_reading("probe.tmp").marks().attributes & FILE_ATTRIBUTE_ARCHIVE) == 0 &&
           (::GetFileAttributesW(L"probe.tmp") & FILE_ATTRIBUTE_ARCHIVE) == 0;
}

// A new file that replaces another keeps its hidden, system and archive attributes; its
// read-only attribute follows the permissions given. What it has already is not set again.
void check_marks_taken(DWORD old_attributes, Permissions permissions) {
    // The attributes that FileMarks carries over. Read-only is left out on purpose, since it is
    // governed by the permissions argument.
    constexpr DWORD marks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    ScratchDir dir;
    write_bytes("old.kq4", "x");
    // An ASSERT here leaves only this helper; the caller's loop goes on with its next case.
    ASSERT_TRUE(::SetFileAttributesW(L"old.kq4", old_attributes));
    const FileMarks old_marks = File::open_for_reading("old.kq4").marks();
    // The mask drops what is not a mark: FILE_ATTRIBUTE_NORMAL, for one, gives 0, a file with no
    // marks at all.
    EXPECT_EQ(old_marks, FileMarks{.attributes = old_attributes & marks});

    File made = File::create_new("new.tmp", owner_only);
    // Worked out from the new file as the system made it. If that is archived and the old file was
    // only archived too, there is nothing to change and the log must stay empty.
    const bool differ = made.marks() != old_marks;
    {
        // Created after the new file, so that the announcements of its creation are not in the
        // log.
        FileChangeLog log;
        made.take_marks(old_marks, permissions);
        made.take_marks(old_marks, permissions);  // nothing left to change
        // At most one change for the two calls: marks and permissions are set together in the
        // first, and the second finds them in place.
        EXPECT_EQ(log.changes, differ ? std::vector<FileChange>{FileChange::permissions}
                                      : std::vector<FileChange>{});
    }
    EXPECT_EQ(made.marks(), old_marks);
    EXPECT_EQ(made.permissions(), permissions);
    made.close();
    // Asks the system by name once the handle is closed, as a check that does not rest on File's
    // own answers. For example, an old file with system and archive and permissions of 0400 must
    // give system, archive and read-only; with owner_only the read-only bit must be absent.
    EXPECT_EQ(::GetFileAttributesW(L"new.tmp") & (marks | FILE_ATTRIBUTE_READONLY),
              (old_attributes & marks) | (permissions == owner_only ? 0 : FILE_ATTRIBUTE_READONLY));
    // Back to plain attributes before ScratchDir deletes the folder. Its destructor ignores
    // errors, so a file that could not be deleted would stay behind unnoticed.
    for (const wchar_t* name : {L"old.kq4", L"new.tmp"})
        ::SetFileAttributesW(name, FILE_ATTRIBUTE_NORMAL);
}

TEST(FileMarksTest, ANewFileTakesTheMarksOfTheFileItReplaces) {
    // All rows include the archive attribute, so they also hold where every file is shown as
    // archived. The cleared attribute has a test of its own below.
    const struct {
        std::string_view name;
        DWORD old_attributes;
        Permissions permissions;
    } cases[] = {
        {"hidden and system",
         FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE, owner_only},
        {"archived, as a new file is", FILE_ATTRIBUTE_ARCHIVE, owner_only},
        {"system, read-only by the permissions", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
         0400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        check_marks_taken(c.old_attributes, c.permissions);
    }
}

// Depends on a file system that can show the attribute cleared, which the probe finds out first.
// Elsewhere the checks could not hold, whatever take_marks does.
TEST(FileMarksTest, ANewFileTakesAnArchiveAttributeCleared) {
    if (!keeps_archive_cleared())
        GTEST_SKIP() << "this file system shows every file archived";
    // Neither value has the archive bit, so where a new file starts out archived, take_marks has
    // to clear a bit and not only set some. FILE_ATTRIBUTE_NORMAL stands for an old file with no
    // marks.
    for (const DWORD old_attributes :
         {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_NORMAL}}) {
        SCOPED_TRACE(old_attributes);
        check_marks_taken(old_attributes, owner_only);
    }
}
#endif

}  // namespace
}  // namespace kqv
