// The file layer on POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "failures/errors.h"
#include "system/file_ops.h"

namespace kqv {
namespace {

using detail::announce_change;
using detail::announce_look_up;

int fd_of(std::intptr_t handle) {
    return static_cast<int>(handle);
}

[[noreturn]] void fail(FailureKind operation, const std::string& path, int error_number) {
    throw FileError(operation, path, std::error_code(error_number, std::generic_category()));
}

[[noreturn]] void fail_at(FailureKind operation, const std::string& path, std::uint64_t offset,
                          int error_number) {
    throw FileError(Failure{.kind = operation,
                            .file = path,
                            .offset = offset,
                            .system = std::error_code(error_number, std::generic_category())});
}

// Nothing is there to be found: the answer "absent" rather than a failure to look. A
// link that leads round in a loop leads nowhere; an entry itself is never in a loop.
bool nothing_there(int error, bool follow_links) {
    return error == ENOENT || error == ENOTDIR || (follow_links && error == ELOOP);
}

// stat (links followed) or lstat of `path`; false when nothing is there, a FileError
// when the system cannot tell.
bool look_up(const std::string& path, struct stat& info, bool follow_links) {
    announce_look_up(path);
    if ((follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0)
        return true;
    if (nothing_there(errno, follow_links))
        return false;
    fail(FailureKind::file_look_up, path, errno);
}

FileProblem problem_of(mode_t mode) {
    if (S_ISDIR(mode))
        return FileProblem::is_folder;
    if (S_ISFIFO(mode))
        return FileProblem::is_pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileProblem::is_device;
    if (S_ISSOCK(mode))
        return FileProblem::is_socket;
    return FileProblem::not_regular;
}

// Opens with `flags`, never waiting on a pipe or device, and checks that a regular
// file was opened.
int open_regular(const std::string& path, int flags, mode_t mode, FailureKind what_failed) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0)
        fail(what_failed, path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        fail(what_failed, path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw FileError(what_failed, path, problem_of(info.st_mode));
    }
    // Regular files never block; the flag only kept the opening itself from waiting.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

void File::close_quietly(std::intptr_t handle) noexcept {
    ::close(fd_of(handle));
}

File File::open_for_reading(const std::string& path) {
    return File(open_regular(path, O_RDONLY, 0, FailureKind::file_open_to_read), path);
}

namespace {

// A permission change that the file system has no room for (FAT, exFAT, some FUSE file
// systems) rather than one that was refused.
bool permissions_unsupported(int error) {
    return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// Creates a new file exclusively, never through a link, and returns its descriptor;
// `permissions` exactly when given, else 0666 under the umask. Nothing is left behind
// when a later step fails.
int create_exclusive(const std::string& path, std::optional<Permissions> permissions) {
    announce_change(FileChange::create, path);
    const mode_t initial = permissions ? static_cast<mode_t>(*permissions & 0600) : 0666;
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, initial);
    if (fd < 0)
        fail(FailureKind::file_create, path, errno);
    try {
        if (permissions && ::fchmod(fd, static_cast<mode_t>(*permissions)) != 0 &&
            !permissions_unsupported(errno)) {
            fail(FailureKind::file_set_new_permissions, path, errno);
        }
        announce_change(FileChange::created, path);
    } catch (...) {
        ::close(fd);
        ::unlink(path.c_str());  // ours alone: made exclusively just now
        throw;
    }
    return fd;
}

}  // namespace

File File::create_new(const std::string& path, Permissions permissions) {
    return File(create_exclusive(path, permissions), path);
}

File File::create_new_usual(const std::string& path) {
    return File(create_exclusive(path, std::nullopt), path);
}

File File::open_or_create(const std::string& path) {
    announce_change(FileChange::create, path);
    return File(open_regular(path, O_RDWR | O_CREAT, 0666, FailureKind::file_open_or_create), path);
}

bool File::is_open() const {
    return handle_ != no_handle;
}

FileStamp File::stamp() const {
    struct stat info {};
    if (::fstat(fd_of(handle_), &info) != 0)
        fail(FailureKind::file_read_length, path_, errno);
    return FileStamp{static_cast<std::uint64_t>(info.st_size),
                     std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec};
}

Permissions File::permissions() const {
    struct stat info {};
    if (::fstat(fd_of(handle_), &info) != 0)
        fail(FailureKind::file_read_permissions, path_, errno);
    return static_cast<Permissions>(info.st_mode & 07777);
}

void File::set_permissions(Permissions permissions) {
    announce_change(FileChange::permissions, path_);
    if (::fchmod(fd_of(handle_), static_cast<mode_t>(permissions)) != 0 &&
        !permissions_unsupported(errno)) {
        fail(FailureKind::file_set_permissions, path_, errno);
    }
}

FileMarks File::marks() const {
    struct stat info {};
    if (::fstat(fd_of(handle_), &info) != 0)
        fail(FailureKind::file_read_permissions, path_, errno);
    return FileMarks{.owner = info.st_uid, .group = info.st_gid};
}

void File::take_marks(const FileMarks& marks, Permissions permissions) {
    if (this->marks() == marks)
        return;
    announce_change(FileChange::permissions, path_);
    // As install(1) and editors do: the owner and group where the user may give them
    // (root, or a group of the user's own), else the group alone, else nothing.
    if (::fchown(fd_of(handle_), marks.owner, marks.group) != 0) {
        if (!permissions_unsupported(errno))
            fail(FailureKind::file_set_permissions, path_, errno);
        if (::fchown(fd_of(handle_), static_cast<uid_t>(-1), marks.group) != 0 &&
            !permissions_unsupported(errno)) {
            fail(FailureKind::file_set_permissions, path_, errno);
        }
    }
    set_permissions(permissions);
}

std::size_t File::read_at(std::uint64_t offset, std::span<char> into) const {
    std::size_t got = 0;
    while (got < into.size()) {
        const ssize_t n = ::pread(fd_of(handle_), into.data() + got, into.size() - got,
                                  static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail_at(FailureKind::file_read_at, path_, offset + got, errno);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void File::write_at(std::uint64_t offset, std::span<const char> bytes) {
    announce_change(FileChange::write, path_);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_of(handle_), bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail_at(FailureKind::file_write_at, path_, offset + done, errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

void File::resize(std::uint64_t length) {
    announce_change(FileChange::resize, path_);
    if (::ftruncate(fd_of(handle_), static_cast<off_t>(length)) != 0)
        fail(FailureKind::file_set_length, path_, errno);
}

void File::start_writeback(std::uint64_t offset, std::uint64_t length) {
    announce_change(FileChange::writeback, path_);
    const int result = ::sync_file_range(fd_of(handle_), static_cast<off64_t>(offset),
                                         static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
    // Only a head start for sync(), which reports what matters; a file system without the
    // call simply gets none.
    if (result != 0 && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL &&
        errno != ESPIPE) {
        fail(FailureKind::file_sync, path_, errno);
    }
}

void File::sync() {
    announce_change(FileChange::sync, path_);
    if (::fsync(fd_of(handle_)) != 0)
        fail(FailureKind::file_sync, path_, errno);
}

void File::close() {
    if (!is_open())
        return;
    announce_change(FileChange::close, path_);
    const int fd = fd_of(std::exchange(handle_, no_handle));
    if (::close(fd) != 0 && errno != EINTR)
        fail(FailureKind::file_close, path_, errno);
}

ByteBlock::ByteBlock(std::size_t size) : size_(size) {
    if (size == 0)
        return;
    constexpr std::size_t large_page = 2 * 1024 * 1024;
    void* memory = nullptr;
    const std::size_t alignment = size >= large_page ? large_page : alignof(std::max_align_t);
    if (::posix_memalign(&memory, alignment, size) != 0)
        throw std::bad_alloc();
    if (size >= large_page)
        ::madvise(memory, size - size % large_page, MADV_HUGEPAGE);  // only a hint
    data_ = static_cast<char*>(memory);
}

ByteBlock::~ByteBlock() {
    std::free(data_);
}

std::uint64_t copy_contents(const File& from, File& to) {
    announce_change(FileChange::write, to.path());
    std::uint64_t copied = 0;
    // The kernel copies without passing the bytes through the program where it can;
    // where it cannot (another file system, an old kernel), they go through a buffer.
    // One call asks for at most 1 GiB, within what the kernel copies in one (just under 2).
    constexpr std::size_t copy_step = std::size_t{1} << 30;
    for (;;) {
        loff_t in_offset = static_cast<loff_t>(copied);
        loff_t out_offset = static_cast<loff_t>(copied);
        const ssize_t n =
            ::copy_file_range(static_cast<int>(from.handle_), &in_offset,
                              static_cast<int>(to.handle_), &out_offset, copy_step, 0);
        if (n > 0) {
            copied += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == 0)
            return copied;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            break;
        throw FileError(Failure{.kind = FailureKind::file_copy_into,
                                .file = to.path(),
                                .other_file = from.path(),
                                .system = std::error_code(errno, std::generic_category())});
    }
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const std::size_t got = from.read_at(copied, buffer);
        if (got == 0)
            return copied;
        to.write_at(copied, std::span<const char>(buffer.data(), got));
        copied += got;
    }
}

EntryKind entry_kind(const std::string& path) {
    struct stat info {};
    if (!look_up(path, info, false))
        return EntryKind::missing;
    if (S_ISLNK(info.st_mode))
        return EntryKind::link;
    if (S_ISREG(info.st_mode))
        return EntryKind::regular;
    if (S_ISDIR(info.st_mode))
        return EntryKind::directory;
    return EntryKind::other;
}

// Every name may be a file's here.
bool names_no_file(const std::string&) {
    return false;
}

FileIdentity identity_of(const std::string& path) {
    struct stat info {};
    announce_look_up(path);
    if (::stat(path.c_str(), &info) != 0)
        fail(FailureKind::file_look_up, path, errno);
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

bool regular_file_exists(const std::string& path) {
    struct stat info {};
    return look_up(path, info, true) && S_ISREG(info.st_mode);
}

bool directory_exists(const std::string& path) {
    struct stat info {};
    return look_up(path, info, true) && S_ISDIR(info.st_mode);
}

bool same_file(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return look_up(first, a, true) && look_up(second, b, true) && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::uint64_t file_length(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        fail(FailureKind::file_read_length, path, errno);
    if (!S_ISREG(info.st_mode))
        throw FileError(FailureKind::file_read_length, path, problem_of(info.st_mode));
    return static_cast<std::uint64_t>(info.st_size);
}

std::string current_directory() {
    char* path = ::getcwd(nullptr, 0);
    if (path == nullptr)
        fail(FailureKind::folder_tell_current, ".", errno);
    std::string text = path;
    std::free(path);
    return text;
}

std::string resolved_location(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path place =
        fs::path(path).is_absolute() ? fs::path(path) : fs::path(current_directory()) / path;
    // A chain of links longer than the system follows is left where it stops.
    for (int hop = 0; hop < max_link_hops; ++hop) {
        std::error_code ignored;
        fs::path folder = fs::weakly_canonical(place.parent_path(), ignored);
        if (folder.empty())
            folder = place.parent_path().lexically_normal();
        const fs::path name = place.filename();
        if (name.empty() || name == "." || name == "..") {
            fs::path whole = fs::weakly_canonical(place, ignored);
            return (whole.empty() ? place.lexically_normal() : whole).string();
        }
        place = folder / name;
        if (entry_kind(place.string()) != EntryKind::link)
            return place.string();
        const fs::path target(link_text(place.string()));
        place = target.is_absolute() ? target : folder / target;
    }
    return place.lexically_normal().string();
}

std::string entry_location(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path place =
        fs::path(path).is_absolute() ? fs::path(path) : fs::path(current_directory()) / path;
    const fs::path name = place.filename();
    if (name.empty() || name == "." || name == "..")
        return resolved_location(path);
    std::error_code ignored;
    fs::path folder = fs::weakly_canonical(place.parent_path(), ignored);
    if (folder.empty())
        folder = place.parent_path().lexically_normal();
    return (folder / name).string();
}

std::string link_text(const std::string& path) {
    std::string text(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0)
            fail(FailureKind::file_read_link, path, errno);
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

void make_link(const std::string& path, const std::string& text) {
    announce_change(FileChange::make_link, path);
    if (::symlink(text.c_str(), path.c_str()) != 0)
        fail(FailureKind::file_make_link, path, errno);
}

bool remove_entry(const std::string& path) {
    if (entry_kind(path) == EntryKind::missing)
        return false;
    announce_change(FileChange::remove, path);
    if (::unlink(path.c_str()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    fail(FailureKind::file_delete, path, errno);
}

void rename_replacing(const std::string& from, const std::string& to) {
    announce_change(FileChange::rename, to);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        throw FileError(Failure{.kind = FailureKind::file_replace,
                                .file = to,
                                .other_file = from,
                                .system = std::error_code(errno, std::generic_category())});
    }
}

void sync_directory(const std::string& path) {
    announce_change(FileChange::sync_directory, path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(FailureKind::folder_open_to_sync, path, errno);
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; their entries are as safe as
    // they can be made. A read-only one is not among them: it turned so under the run.
    if (result != 0 && error != EINVAL && error != ENOTSUP && error != EOPNOTSUPP)
        fail(FailureKind::folder_sync, path, error);
}

FolderLock::~FolderLock() {
    if (handle_ >= 0)
        ::close(fd_of(handle_));  // releases the lock
}

bool FolderLock::lock(std::chrono::milliseconds wait, const std::function<void()>& between_tries) {
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(FailureKind::folder_open_to_lock, folder_, errno);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    try {
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                handle_ = fd;
                return true;
            }
            const int error = errno;
            if (error != EWOULDBLOCK && error != EINTR)
                fail(FailureKind::folder_lock, folder_, error);
            if (std::chrono::steady_clock::now() >= deadline) {
                ::close(fd);
                return false;
            }
            if (between_tries)
                between_tries();
            std::this_thread::sleep_for(lock_poll_interval);
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
}

namespace {

constexpr std::array<int, 4> interrupt_signals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Lock-free, so that the handler may set it and any thread may read it.
std::atomic<int> held_signal{0};
std::atomic<bool> catcher_lives{false};
static_assert(std::atomic<int>::is_always_lock_free);
std::array<struct sigaction, interrupt_signals.size()> previous_actions{};
std::array<bool, interrupt_signals.size()> replaced{};
// A write beyond the file size limit then fails with EFBIG, which the run undoes, rather
// than ending the process silently halfway.
struct sigaction previous_file_size_action {};
bool file_size_signal_replaced = false;

extern "C" void hold_interrupt(int signal) {
    int none = 0;
    held_signal.compare_exchange_strong(none, signal);
}

}  // namespace

InterruptCatcher::InterruptCatcher() {
    held_signal = 0;
    catcher_lives = true;
    for (std::size_t i = 0; i < interrupt_signals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = hold_interrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        replaced[i] = false;
        if (::sigaction(interrupt_signals[i], nullptr, &previous_actions[i]) != 0)
            continue;
        if (previous_actions[i].sa_handler == SIG_IGN)
            continue;  // the process was told to ignore it, and still does
        replaced[i] = ::sigaction(interrupt_signals[i], &action, nullptr) == 0;
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    file_size_signal_replaced = ::sigaction(SIGXFSZ, &ignore, &previous_file_size_action) == 0;
}

InterruptCatcher::~InterruptCatcher() {
    catcher_lives = false;
    for (std::size_t i = 0; i < interrupt_signals.size(); ++i) {
        if (replaced[i])
            ::sigaction(interrupt_signals[i], &previous_actions[i], nullptr);
    }
    if (file_size_signal_replaced)
        ::sigaction(SIGXFSZ, &previous_file_size_action, nullptr);
    // Read once the process's own handling is back, so that an interrupt that came after
    // take() is not lost between the two.
    const int signal = held_signal;
    if (signal != 0 && signal != taken_)
        ::raise(signal);  // handled now as it would have been without the catcher
}

bool hold_interrupt_and_wait(int signal, std::chrono::milliseconds wait) {
    if (!catcher_lives)
        return false;
    int none = 0;
    held_signal.compare_exchange_strong(none, signal);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (catcher_lives && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(lock_poll_interval);
    return true;
}

int InterruptCatcher::caught() const {
    return held_signal;
}

void end_as_interrupted(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace kqv
