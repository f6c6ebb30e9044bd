// The file-system services of the record layer and the conversion run. Everything that
// differs between platforms lives behind these declarations, with one implementation
// file per platform (file_ops_posix.cpp, file_ops_windows.cpp). Paths are UTF-8 text on
// every platform. Every failure is a FileError naming the file, what failed and why.
#pragma once

#include <algorithm>
#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kqv {

// What stands at a path itself: a link is a link, whatever it names.
enum class EntryKind { missing, regular, directory, link, other };

// Permission bits as the platform keeps them (POSIX mode bits; on Windows only the
// owner's write bit, from the read-only attribute).
using Permissions = std::uint32_t;

// Mode of the working files: readable and writable by the owner only.
inline constexpr Permissions owner_only = 0600;

// What a new file that replaces another keeps of it besides its permissions: the owner
// and group on POSIX; the hidden, system and archive attributes on Windows.
struct FileMarks {
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t attributes = 0;
    friend bool operator==(const FileMarks&, const FileMarks&) = default;
};

// What tells whether a file changed between two looks at it.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Who a file or folder is, whatever path or link reaches it: the device and file number
// on POSIX, the volume serial number and file index on Windows.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// An open file, closed when the object goes. Reads and writes at explicit 64-bit
// offsets, all binary.
class File {
  public:
    File() = default;
    ~File();  // closes quietly; call close() to learn of a failure
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // An existing regular file (links followed) for reading. Anything else (a folder,
    // a pipe, a device) is refused, and the opening never waits on one.
    static File open_for_reading(const std::string& path);
    // A new file where no entry stands, created exclusively and never through a link,
    // for reading and writing, with `permissions` exactly (the umask does not apply).
    // All or nothing: when anything fails once the file exists, the file is removed
    // before the failure is reported. Permissions that the file system cannot keep (a
    // FAT or exFAT stick, a FUSE file system) are not a failure: the file then has the
    // mode the file system gives it.
    static File create_new(const std::string& path, Permissions permissions);
    // A new file as create_new, with the platform's usual mode for new files (under
    // the umask on POSIX).
    static File create_new_usual(const std::string& path);
    // A regular file for reading and writing, created when missing, never truncated.
    static File open_or_create(const std::string& path);

    bool is_open() const;
    const std::string& path() const { return path_; }

    FileStamp stamp() const;
    std::uint64_t size() const { return stamp().size; }
    Permissions permissions() const;
    // Sets the permission bits; those the file system cannot keep are left as it has them.
    void set_permissions(Permissions permissions);
    FileMarks marks() const;
    // Gives the file `marks` as far as the system permits (a user may not give a file
    // away; a FAT stick keeps no owner: the file then stays as it is), then `permissions`
    // again, which a change of owner may have cleared.
    void take_marks(const FileMarks& marks, Permissions permissions);

    // Reads up to into.size() bytes at `offset`; fewer only at the end of the file.
    std::size_t read_at(std::uint64_t offset, std::span<char> into) const;
    // Writes every byte at `offset`, extending the file as needed.
    void write_at(std::uint64_t offset, std::span<const char> bytes);
    // Cuts or extends the file to `length` bytes.
    void resize(std::uint64_t length);
    // Begins putting the bytes written in [offset, offset + length) on the disk and
    // returns without waiting for them, so that a later sync() finds little left to do.
    // Does nothing where the platform has no such call.
    void start_writeback(std::uint64_t offset, std::uint64_t length);
    // Puts what was written on the disk.
    void sync();
    void close();

  private:
    friend std::uint64_t copy_contents(const File& from, File& to);
    File(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    // The platform's closing of an open handle, its failure unheard.
    static void close_quietly(std::intptr_t handle) noexcept;

    static constexpr std::intptr_t no_handle = -1;
    std::intptr_t handle_ = no_handle;
    std::string path_;
};

// Memory for the bytes of a whole file, not set to anything first. Where the platform
// can, it is backed by large pages: filling megabytes then costs a handful of page
// faults instead of thousands.
class ByteBlock {
  public:
    ByteBlock() = default;
    explicit ByteBlock(std::size_t size);
    ~ByteBlock();
    ByteBlock(ByteBlock&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    ByteBlock& operator=(ByteBlock&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;

    char* data() { return data_; }
    std::size_t size() const { return size_; }
    std::span<char> span() { return {data_, size_}; }
    // Keeps the first `size` bytes alone.
    void shrink(std::size_t size) { size_ = std::min(size, size_); }
    std::string_view view() const { return {data_, size_}; }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Copies all of `from` to `to` from offset 0 (the platform's fast copy where it has one)
// and returns the number of bytes copied. `to` should be empty.
std::uint64_t copy_contents(const File& from, File& to);

// What stands at `path` itself; missing when nothing does (or a folder on the way is not
// there). A FileError when the system cannot tell (an I/O error, no permission to look).
EntryKind entry_kind(const std::string& path);

// True when `path` can name no file on this platform, whatever stands there: on Windows a
// device's name in any folder (NUL, CON, PRN, AUX, COM1-COM9, LPT1-LPT9, with any
// extension, in any case) or a name with a stream part ("X.KQ4:s"); never on POSIX.
// entry_kind answers `other` for such a path.
bool names_no_file(const std::string& path);

// Who the file or folder at `path` is (links followed); a FileError when nothing is there.
FileIdentity identity_of(const std::string& path);

// The next three answer "no" only when nothing is there to be found (no such file, a
// folder on the way missing, a link that leads nowhere or round in a loop); any other
// error of the system (an I/O error, no permission to look) is a FileError: a lookup
// never guesses.

// True when a regular file stands at `path` (links followed).
bool regular_file_exists(const std::string& path);

// True when a directory stands at `path` (links followed).
bool directory_exists(const std::string& path);

// True when both paths name one existing file, through any spelling, path or link.
bool same_file(const std::string& first, const std::string& second);

// The size in bytes of the regular file at `path` (links followed).
std::uint64_t file_length(const std::string& path);

// The current directory, as an absolute path.
std::string current_directory();

// Where `path` leads, whether or not anything stands there: an absolute path with its
// folders resolved (links included) and a final link followed as far as it goes. Two
// paths that reach one place give the same text (on a platform whose names ignore
// letter case, in one case): a text for comparing, not for showing.
std::string resolved_location(const std::string& path);

// The same for the entry at `path` itself: its folder resolved, a final link not
// followed.
std::string entry_location(const std::string& path);

// The text stored in the link at `path`.
std::string link_text(const std::string& path);

// Makes a link at `path` holding `text` (puts back a link that a run replaced).
void make_link(const std::string& path, const std::string& text);

// Removes the entry at `path` itself (a link, never what it names); returns whether
// there was one. A folder is not removed: that fails, as does any removal that the system
// refuses or cannot tell the outcome of. On Windows a file that another program holds for
// a moment is retried for a bounded time (about 2 s).
bool remove_entry(const std::string& path);

// Gives the file at `from` the name `to` in one step, replacing whatever entry stands at
// `to` (a link itself, never what it names), so that `to` names either the old file or
// the new one at every moment, a crash included. Both lie in one folder. On Windows a
// target that another program holds for a moment is retried for a bounded time (about
// 2 s); one held longer fails, and `to` is then as it was.
void rename_replacing(const std::string& from, const std::string& to);

// Puts a folder's entries (files made or removed in it) on the disk. A file system that
// cannot sync a folder at all is not a failure; one that fails to (an I/O error, a disk
// turned read-only) is.
void sync_directory(const std::string& path);

// The folder part of a path ("." for a bare name).
std::string folder_of(const std::string& path);

// The file name part of a path: empty for one that ends with a separator.
std::string file_name_of(const std::string& path);

// `path` made absolute against the current directory, as written (links not followed):
// a text for showing.
std::string absolute_path_of(const std::string& path);

// How often a run that waits for another run's folder lock tries again.
inline constexpr std::chrono::milliseconds lock_poll_interval{20};

// How many links in a chain a location is followed through before it is left where it
// stops: as many as Linux follows itself (Windows follows more).
inline constexpr int max_link_hops = 40;

// The exclusive lock of a folder against other conversion runs, in this process or
// another; released when the object goes.
class FolderLock {
  public:
    explicit FolderLock(std::string folder) : folder_(std::move(folder)) {}
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock, waiting up to `wait` while another run holds it, and calling
    // `between_tries` (which may throw, to stop waiting) every lock_poll_interval. False
    // when it stayed taken; a FileError when the folder cannot be locked at all.
    bool lock(std::chrono::milliseconds wait, const std::function<void()>& between_tries = {});
    const std::string& folder() const { return folder_; }

  private:
    std::string folder_;
    std::intptr_t handle_ = -1;
};

// While an InterruptCatcher lives, the interrupts that would end the process (SIGINT,
// SIGTERM, SIGHUP and SIGQUIT on POSIX; Ctrl+C, Ctrl+Break and closing the console on Windows)
// are held instead, so that the run can undo its work first. An interrupt the process
// already ignored stays ignored. A write beyond the process's file size limit fails with
// an error instead of ending the process (SIGXFSZ is ignored). At most one lives at a
// time.
class InterruptCatcher {
  public:
    InterruptCatcher();
    // An interrupt that was held and not taken ends the process here, as it would
    // have without the catcher; so does one that came after take(), up to the moment
    // the process's own handling is back.
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

    // The signal number of the first interrupt held, 0 when none came.
    int caught() const;
    // Marks the held interrupt (none, when caught() is 0) as dealt with by the caller.
    void take() { taken_ = caught(); }

  private:
    int taken_ = 0;
};

// Holds `signal` as the InterruptCatcher that lives holds an interrupt, for an end of the
// process that the platform announces in some other way (the end of the Windows session,
// told to a window), and waits up to `wait` until no catcher lives: the run has undone
// its work, or finished it. False at once when no catcher lives.
bool hold_interrupt_and_wait(int signal, std::chrono::milliseconds wait);

// Ends the process as the interrupt `signal` ends it when nothing holds it.
[[noreturn]] void end_as_interrupted(int signal);

// A test seam: the observer sees every change the file layer is about to make, in
// order, and may fail it by throwing (the change is then not made).
enum class FileChange {
    create,
    created,  // the file now exists; failing here is a failure once it exists
    write,
    writeback,
    resize,
    sync,
    close,
    remove,
    rename,  // announced with the new name
    make_link,
    permissions,
    sync_directory
};

class FileChangeObserver {
  public:
    virtual ~FileChangeObserver() = default;
    virtual void before(FileChange change, const std::string& path) = 0;
    // Sees each lookup of what stands at a path, and may fail it as the system would.
    virtual void before_look_up(const std::string& /*path*/) {}
};

// Sets the observer of this process (nullptr for none); returns the previous one.
FileChangeObserver* observe_file_changes(FileChangeObserver* observer);

namespace detail {
// Called by each platform's file layer before it makes a change, or looks up a path.
void announce_change(FileChange change, const std::string& path);
void announce_look_up(const std::string& path);
}  // namespace detail

}  // namespace kqv
