// The file layer on Windows, on the wide (UTF-16) API: paths are UTF-8 inside the
// program and become UTF-16 only at each call. Windows code only.
#include "system/win32_support.h"
// After windows.h, which it needs:
#include <winioctl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "failures/errors.h"
#include "system/file_ops.h"

namespace kqv {
namespace {

using detail::announce_change;
using detail::announce_look_up;
using winapi::Handle;

HANDLE handle_of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t number_of(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

bool valid(HANDLE handle) {
    return Handle::valid(handle);
}

// Another program has the file open in a way that excludes what was asked.
bool in_use_elsewhere(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// The system's error as it gave it: the catalogue words it (system/system_words.h).
std::error_code system_error(DWORD error) {
    return {static_cast<int>(error), std::system_category()};
}

[[noreturn]] void fail(FailureKind kind, const std::string& path, DWORD error,
                       const std::string& other_file = {}) {
    throw FileError(Failure{
        .kind = kind, .file = path, .other_file = other_file, .system = system_error(error)});
}

[[noreturn]] void fail_at(FailureKind kind, const std::string& path, std::uint64_t offset,
                          DWORD error) {
    throw FileError(
        Failure{.kind = kind, .file = path, .offset = offset, .system = system_error(error)});
}

// The errors that say that nothing stands at a path. Any other failure to look (no
// right to, a name the system cannot take, a drive not ready, a server not answering)
// leaves open what is there.
// A chain of links that loops, or leads nowhere, has nothing at its end either.
bool means_nothing_there(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_DRIVE || error == ERROR_CANT_RESOLVE_FILENAME;
}

// A volume that cannot keep the read-only attribute (some network shares and
// file systems of other systems) answers so.
bool attribute_not_kept(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_INVALID_FUNCTION;
}

// A file that another program holds for a moment (a virus scanner or an indexer
// reading a file just written, a backup) refuses to be opened, deleted or replaced
// until it lets go. Such an operation is tried again after 1, 2, 4 ... ms, about 2 s in
// all, as SQLite does on Windows; `again(error)` says whether an error is worth
// another try. ERROR_SUCCESS when the attempt succeeded, else its last error.
constexpr std::chrono::milliseconds retry_time{2000};

template <class Attempt, class Again>
DWORD with_retries(const Attempt& attempt, const Again& again) {
    std::chrono::milliseconds waited{0};
    std::chrono::milliseconds delay{1};
    for (;;) {
        if (attempt())
            return ERROR_SUCCESS;
        const DWORD error = ::GetLastError();
        if (waited >= retry_time || !again(error))
            return error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error;
        const std::chrono::milliseconds pause = std::min(delay, retry_time - waited);
        std::this_thread::sleep_for(pause);
        waited += pause;
        delay *= 2;
    }
}

constexpr std::wstring_view extended_prefix = L"\\\\?\\";
constexpr std::wstring_view extended_unc_prefix = L"\\\\?\\UNC\\";

// A path as the wide calls take it at any length: one of MAX_PATH characters or more
// made absolute and given the "\\?\" prefix, which lifts the limit whether or not the
// system lets the program go past it on its own (longPathAware and the system's
// setting). Shorter paths stay as they are, relative ones relative.
std::wstring api_path(std::wstring path) {
    if (path.size() < MAX_PATH || path.starts_with(extended_prefix))
        return path;
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::wstring full(size, L'\0');
    const DWORD n = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (n == 0 || n >= size)
        return path;
    full.resize(n);
    if (full.starts_with(L"\\\\.\\") || full.starts_with(extended_prefix))
        return full;  // a device path is the caller's to mean
    if (full.starts_with(L"\\\\"))
        return std::wstring(extended_unc_prefix) + full.substr(2);
    return std::wstring(extended_prefix) + full;
}

// The path without the prefix that api_path may give it, as the user would write it.
std::wstring plain_path(const std::wstring& path) {
    if (path.starts_with(extended_unc_prefix))
        return L"\\" + path.substr(extended_unc_prefix.size() - 1);
    if (path.starts_with(extended_prefix))
        return path.substr(extended_prefix.size());
    return path;
}

std::wstring widen(const std::string& text) {
    std::optional<std::wstring> wide = winapi::to_utf16_strict(text);
    if (!wide)
        fail(FailureKind::file_look_up, text, ERROR_NO_UNICODE_TRANSLATION);
    return api_path(std::move(*wide));
}

// A path that the system gave, in UTF-8. Names may hold an unpaired surrogate, which has
// no UTF-8: such a path is refused as `kind` of `path` (the path asked about), never
// turned into the name of another file.
std::string narrow(const std::wstring& wide, FailureKind kind, const std::string& path) {
    std::optional<std::string> text = winapi::to_utf8_strict(wide);
    if (!text)
        fail(kind, path, ERROR_NO_UNICODE_TRANSLATION);
    return std::move(*text);
}

// A path only named in a failure's text.
std::string shown(const std::wstring& wide) {
    return winapi::to_utf8_replacing(wide);
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The entry at `path` opened only to look at it (folders too): through a final link
// when `follow`, else the link itself.
Handle look_at(const std::wstring& path, bool follow) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return Handle(::CreateFileW(api_path(path).c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr,
                                OPEN_EXISTING, flags, nullptr));
}

bool information_of(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
    return ::GetFileInformationByHandle(handle, &info) != 0;
}

bool is_directory(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Why an opened handle is not a regular disk file, or none when it is one.
FileProblem not_regular_reason(HANDLE handle) {
    const DWORD type = ::GetFileType(handle);
    if (type == FILE_TYPE_PIPE)
        return FileProblem::is_pipe;
    if (type != FILE_TYPE_DISK)
        return FileProblem::is_device;
    BY_HANDLE_FILE_INFORMATION info{};
    if (information_of(handle, info) && is_directory(info.dwFileAttributes))
        return FileProblem::is_folder;
    return FileProblem::none;
}

// Opens an existing or new file and checks that it is a regular disk file.
// A file held by another program is waited for when `wait_while_held`.
HANDLE open_regular(const std::string& path, DWORD access, DWORD disposition,
                    FailureKind what_failed, bool wait_while_held = false) {
    const std::wstring wide = widen(path);
    HANDLE handle = INVALID_HANDLE_VALUE;
    const DWORD error = with_retries(
        [&] {
            handle = ::CreateFileW(wide.c_str(), access, share_all, nullptr, disposition,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
            return valid(handle);
        },
        [&](DWORD failed) { return wait_while_held && in_use_elsewhere(failed); });
    if (error != ERROR_SUCCESS)
        fail(what_failed, path, error);
    Handle owned(handle);
    if (const FileProblem problem = not_regular_reason(handle); problem != FileProblem::none)
        throw FileError(what_failed, path, problem);
    return owned.release();
}

// Files this process made read-only when it created them: its own working files, which
// it can always remove. A read-only file found on the disk stays protected.
std::mutex own_read_only_mutex;
std::set<std::pair<DWORD, std::uint64_t>> own_read_only;

std::pair<DWORD, std::uint64_t> key_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            std::uint64_t{info.nFileIndexHigh} << 32 | std::uint64_t{info.nFileIndexLow}};
}

bool set_read_only(HANDLE handle, bool read_only) {
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return false;
    DWORD attributes = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
    attributes = read_only ? attributes | FILE_ATTRIBUTE_READONLY
                           : attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    FILE_BASIC_INFO changed{};  // times left at 0: unchanged
    changed.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &changed, sizeof changed) != 0;
}

// Creates a file where no entry stands; CREATE_NEW fails on any entry, a link included,
// and never goes through one.
HANDLE create_exclusive(const std::string& path) {
    const HANDLE handle =
        ::CreateFileW(widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr,
                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (!valid(handle))
        fail(FailureKind::file_create, path, ::GetLastError());
    return handle;
}

// Deletes the file just made through `handle` after a failure: the file itself, found
// again by its identity, not whatever may have come to stand at its name. It goes when
// the last handle to it is closed.
void discard_new(HANDLE handle, const std::string& path) noexcept {
    BY_HANDLE_FILE_INFORMATION made{};
    if (!information_of(handle, made))
        return;
    set_read_only(handle, false);
    std::wstring wide;
    try {
        wide = widen(path);
    } catch (...) {
        return;
    }
    const Handle entry(::CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES, share_all,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
    BY_HANDLE_FILE_INFORMATION found{};
    if (!entry || !information_of(entry.get(), found) || key_of(found) != key_of(made))
        return;
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition,
                                 sizeof disposition);
}

// Reads or writes one piece at a 64-bit offset; false at a failure.
OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED place{};
    place.Offset = static_cast<DWORD>(offset & 0xFFFF'FFFFu);
    place.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return place;
}

constexpr std::size_t max_piece = 1u << 30;

DWORD piece_of(std::size_t remaining) {
    return static_cast<DWORD>(std::min(remaining, max_piece));
}

void write_all(HANDLE handle, const std::string& path, std::uint64_t offset,
               std::span<const char> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED place = at_offset(offset + done);
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data() + done, piece_of(bytes.size() - done), &written,
                         &place))
            fail_at(FailureKind::file_write_at, path, offset + done, ::GetLastError());
        if (written == 0)
            fail_at(FailureKind::file_write_at, path, offset + done, ERROR_DISK_FULL);
        done += written;
    }
}

}  // namespace

void File::close_quietly(std::intptr_t handle) noexcept {
    ::CloseHandle(handle_of(handle));
}

File File::open_for_reading(const std::string& path) {
    return File(number_of(open_regular(path, GENERIC_READ, OPEN_EXISTING,
                                       FailureKind::file_open_to_read, true)),
                path);
}

// Of the permission bits only the owner's write bit exists here: clear, it makes the
// file read-only (FILE_ATTRIBUTE_READONLY).
File File::create_new(const std::string& path, Permissions permissions) {
    announce_change(FileChange::create, path);
    File file(number_of(create_exclusive(path)), path);
    const HANDLE handle = handle_of(file.handle_);
    try {
        announce_change(FileChange::created, path);
        if ((permissions & 0200) == 0) {
            BY_HANDLE_FILE_INFORMATION info{};
            if (!set_read_only(handle, true)) {
                const DWORD error = ::GetLastError();
                if (!attribute_not_kept(error))
                    fail(FailureKind::file_set_new_permissions, path, error);
            } else {
                if (!information_of(handle, info))
                    fail(FailureKind::file_set_new_permissions, path, ::GetLastError());
                const std::lock_guard guard(own_read_only_mutex);
                own_read_only.insert(key_of(info));
            }
        }
    } catch (...) {
        discard_new(handle, path);
        throw;
    }
    return file;
}

File File::create_new_usual(const std::string& path) {
    announce_change(FileChange::create, path);
    File file(number_of(create_exclusive(path)), path);
    try {
        announce_change(FileChange::created, path);
    } catch (...) {
        discard_new(handle_of(file.handle_), path);
        throw;
    }
    return file;
}

File File::open_or_create(const std::string& path) {
    announce_change(FileChange::create, path);
    return File(number_of(open_regular(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                                       FailureKind::file_open_or_create)),
                path);
}

bool File::is_open() const {
    return handle_ != no_handle;
}

FileStamp File::stamp() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!information_of(handle_of(handle_), info))
        fail(FailureKind::file_read_length, path_, ::GetLastError());
    // FILETIME counts 100 ns from 1601; the stamp counts nanoseconds from 1970.
    constexpr std::int64_t from_1601_to_1970 = 116'444'736'000'000'000;
    const auto ticks =
        static_cast<std::int64_t>(std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32 |
                                  info.ftLastWriteTime.dwLowDateTime);
    return FileStamp{std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow,
                     (ticks - from_1601_to_1970) * 100};
}

Permissions File::permissions() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!information_of(handle_of(handle_), info))
        fail(FailureKind::file_read_permissions, path_, ::GetLastError());
    return (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0400 : 0600;
}

void File::set_permissions(Permissions permissions) {
    announce_change(FileChange::permissions, path_);
    if (!set_read_only(handle_of(handle_), (permissions & 0200) == 0)) {
        const DWORD error = ::GetLastError();
        if (!attribute_not_kept(error))
            fail(FailureKind::file_set_permissions, path_, error);
    }
}

namespace {

// The attributes that a file replacing another keeps of it; read-only goes with the
// permissions.
constexpr DWORD mark_attributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

}  // namespace

FileMarks File::marks() const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!information_of(handle_of(handle_), info))
        fail(FailureKind::file_read_permissions, path_, ::GetLastError());
    return FileMarks{.attributes = info.dwFileAttributes & mark_attributes};
}

void File::take_marks(const FileMarks& marks, Permissions permissions) {
    if (this->marks() == marks)
        return;
    announce_change(FileChange::permissions, path_);
    const HANDLE handle = handle_of(handle_);
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        fail(FailureKind::file_set_permissions, path_, ::GetLastError());
    DWORD attributes = basic.FileAttributes & ~(mark_attributes | FILE_ATTRIBUTE_READONLY |
                                                static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    attributes |= marks.attributes & mark_attributes;
    if ((permissions & 0200) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    FILE_BASIC_INFO changed{};  // times left at 0: unchanged
    changed.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    if (!::SetFileInformationByHandle(handle, FileBasicInfo, &changed, sizeof changed)) {
        const DWORD error = ::GetLastError();
        if (!attribute_not_kept(error))
            fail(FailureKind::file_set_permissions, path_, error);
    }
}

std::size_t File::read_at(std::uint64_t offset, std::span<char> into) const {
    std::size_t got = 0;
    while (got < into.size()) {
        OVERLAPPED place = at_offset(offset + got);
        DWORD n = 0;
        if (!::ReadFile(handle_of(handle_), into.data() + got, piece_of(into.size() - got), &n,
                        &place)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF)
                break;
            fail_at(FailureKind::file_read_at, path_, offset + got, error);
        }
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

void File::write_at(std::uint64_t offset, std::span<const char> bytes) {
    announce_change(FileChange::write, path_);
    write_all(handle_of(handle_), path_, offset, bytes);
}

void File::resize(std::uint64_t length) {
    announce_change(FileChange::resize, path_);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (!::SetFileInformationByHandle(handle_of(handle_), FileEndOfFileInfo, &end, sizeof end))
        fail(FailureKind::file_set_length, path_, ::GetLastError());
}

// Windows has no call that starts the writing without waiting for it.
void File::start_writeback(std::uint64_t, std::uint64_t) {
    announce_change(FileChange::writeback, path_);
}

void File::sync() {
    announce_change(FileChange::sync, path_);
    if (!::FlushFileBuffers(handle_of(handle_)))
        fail(FailureKind::file_sync, path_, ::GetLastError());
}

void File::close() {
    if (!is_open())
        return;
    announce_change(FileChange::close, path_);
    if (!::CloseHandle(handle_of(std::exchange(handle_, no_handle))))
        fail(FailureKind::file_close, path_, ::GetLastError());
}

// Large pages need a privilege that programs seldom hold here: plain memory.
ByteBlock::ByteBlock(std::size_t size) : size_(size) {
    if (size == 0)
        return;
    data_ = static_cast<char*>(std::malloc(size));
    if (data_ == nullptr)
        throw std::bad_alloc();
}

ByteBlock::~ByteBlock() {
    std::free(data_);
}

std::uint64_t copy_contents(const File& from, File& to) {
    announce_change(FileChange::write, to.path());
    std::vector<char> buffer(1 << 20);
    std::uint64_t copied = 0;
    for (;;) {
        const std::size_t got = from.read_at(copied, buffer);
        if (got == 0)
            return copied;
        write_all(handle_of(to.handle_), to.path(), copied,
                  std::span<const char>(buffer.data(), got));
        copied += got;
    }
}

namespace {

// The reparse tag of a reparse point; 0 when it cannot be read.
DWORD reparse_tag(const std::wstring& path) {
    const Handle entry = look_at(path, false);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!entry ||
        !::GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &tag, sizeof tag))
        return 0;
    return tag.ReparseTag;
}

// What the entry at `path` with `attributes` is.
EntryKind kind_from(const std::wstring& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // Symbolic links and junctions are links; other reparse points (a cloud file's
        // stand-in, say) are what their attributes say.
        const DWORD tag = reparse_tag(path);
        if (tag == 0 || tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT)
            return EntryKind::link;
    }
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return EntryKind::other;
    return is_directory(attributes) ? EntryKind::directory : EntryKind::regular;
}

// For comparing paths: missing too when the system cannot look.
EntryKind kind_of(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(api_path(path).c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ? EntryKind::missing : kind_from(path, attributes);
}

// The path without a "\\?\" or "\\.\" prefix and its drive.
std::string_view path_after_drive(std::string_view path) {
    for (const std::string_view prefix : {"\\\\?\\", "\\\\.\\"}) {
        if (path.starts_with(prefix))
            path.remove_prefix(prefix.size());
    }
    if (path.size() >= 2 && path[1] == ':')
        path.remove_prefix(2);
    return path;
}

// Whether the last part of `path` is a device's name, which the system takes in any
// folder, whatever follows its first dot (and spaces before it).
bool names_device(std::string_view path) {
    const std::string_view rest = path_after_drive(path);
    const std::size_t separator = rest.find_last_of("\\/");
    std::string_view name = separator == std::string_view::npos ? rest : rest.substr(separator + 1);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
        upper == "CONOUT$")
        return true;
    if (!upper.starts_with("COM") && !upper.starts_with("LPT"))
        return false;
    const std::string_view port = std::string_view(upper).substr(3);
    // Windows takes the superscript digits one to three (U+00B9, U+00B2, U+00B3) for ports
    // too.
    return (port.size() == 1 && port[0] >= '1' && port[0] <= '9') || port == "\xC2\xB9" ||
           port == "\xC2\xB2" || port == "\xC2\xB3";
}

// What an existing entry is, links followed; false when nothing is there, a FileError
// when the system cannot tell. A device's name is no disk file, and the device is not
// opened to tell (a serial port may answer to being opened).
bool followed_information(const std::string& path, BY_HANDLE_FILE_INFORMATION& info,
                          bool& disk_file) {
    announce_look_up(path);
    if (names_device(path))
        return false;
    const Handle entry = look_at(widen(path), true);
    if (!entry) {
        const DWORD error = ::GetLastError();
        if (means_nothing_there(error))
            return false;
        fail(FailureKind::file_look_up, path, error);
    }
    if (!information_of(entry.get(), info))
        fail(FailureKind::file_look_up, path, ::GetLastError());
    disk_file = ::GetFileType(entry.get()) == FILE_TYPE_DISK;
    return true;
}

}  // namespace

// The system opens the device itself for its name in any folder, whatever follows the
// first dot (and spaces before it), and a second ':' names a stream within a file.
bool names_no_file(const std::string& path) {
    return path_after_drive(path).find(':') != std::string_view::npos || names_device(path);
}

EntryKind entry_kind(const std::string& path) {
    announce_look_up(path);
    if (names_no_file(path))
        return EntryKind::other;
    const std::wstring wide = widen(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (means_nothing_there(error))
            return EntryKind::missing;
        fail(FailureKind::file_look_up, path, error);
    }
    return kind_from(wide, attributes);
}

FileIdentity identity_of(const std::string& path) {
    announce_look_up(path);
    const Handle entry = look_at(widen(path), true);
    if (!entry)
        fail(FailureKind::file_look_up, path, ::GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (!information_of(entry.get(), info))
        fail(FailureKind::file_look_up, path, ::GetLastError());
    const auto [volume, index] = key_of(info);
    return FileIdentity{volume, index};
}

bool regular_file_exists(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    bool disk_file = false;
    return followed_information(path, info, disk_file) && disk_file &&
           !is_directory(info.dwFileAttributes);
}

bool directory_exists(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    bool disk_file = false;
    return followed_information(path, info, disk_file) && is_directory(info.dwFileAttributes);
}

bool same_file(const std::string& first, const std::string& second) {
    BY_HANDLE_FILE_INFORMATION a{};
    BY_HANDLE_FILE_INFORMATION b{};
    bool disk_file = false;
    return followed_information(first, a, disk_file) &&
           followed_information(second, b, disk_file) && key_of(a) == key_of(b);
}

std::uint64_t file_length(const std::string& path) {
    const HANDLE handle =
        open_regular(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FailureKind::file_read_length);
    const Handle owned(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!information_of(handle, info))
        fail(FailureKind::file_read_length, path, ::GetLastError());
    return std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
}

std::string current_directory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
        if (n == 0)
            fail(FailureKind::folder_tell_current, ".", ::GetLastError());
        if (n < path.size()) {
            path.resize(n);
            return narrow(path, FailureKind::folder_tell_current, ".");
        }
        path.resize(n);
    }
}

namespace {

std::wstring full_path_of(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0)
            fail(FailureKind::file_look_up, shown(path), ::GetLastError());
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);
    }
}

// The path of an opened entry as the file system keeps it: links in its folders
// resolved, short names expanded, in the letter case stored.
std::wstring final_path_of(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(n);
    }
    // "\\?\C:\x" -> "C:\x", "\\?\UNC\server\share" -> "\\server\share"
    if (path.starts_with(L"\\\\?\\UNC\\"))
        return L"\\" + path.substr(7);
    if (path.starts_with(L"\\\\?\\"))
        return path.substr(4);
    return path;
}

bool is_absolute(const std::wstring& path) {
    return (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           path.starts_with(L"\\\\");
}

// The last separator of a full path, or npos at a root ("C:\", "\\server\share\").
std::size_t last_separator(const std::wstring& full) {
    const std::size_t at = full.find_last_of(L"\\/");
    if (at == std::wstring::npos || at + 1 == full.size())
        return std::wstring::npos;
    return at;
}

std::wstring joined(const std::wstring& folder, const std::wstring& name) {
    if (name.empty())
        return folder;
    return folder.ends_with(L'\\') ? folder + name : folder + L'\\' + name;
}

// A full folder path with its deepest existing part resolved as the file system keeps
// it, and the rest (names not made yet) as given.
std::wstring resolved_folder(const std::wstring& folder) {
    std::wstring existing = folder;
    std::wstring rest;
    for (;;) {
        const Handle entry = look_at(existing, true);
        if (entry) {
            const std::wstring final_path = final_path_of(entry.get());
            if (!final_path.empty())
                return joined(final_path, rest);
        }
        const std::size_t at = last_separator(existing);
        if (at == std::wstring::npos)
            return joined(existing, rest);
        rest = joined(existing.substr(at + 1), rest);
        existing.resize(at);
        if (existing.size() == 2 && existing[1] == L':')
            existing += L'\\';  // "C:" alone is the current folder of drive C
    }
}

// Names ignore letter case here: the comparing text is in capitals throughout. A path
// with no UTF-8 is refused as a look-up of `asked`.
std::string folded(const std::wstring& path, const std::string& asked) {
    if (path.empty())
        return {};
    std::wstring upper(path.size(), L'\0');
    const int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.data(),
                                  static_cast<int>(path.size()), upper.data(),
                                  static_cast<int>(upper.size()), nullptr, nullptr, 0);
    return narrow(n > 0 ? upper.substr(0, static_cast<std::size_t>(n)) : path,
                  FailureKind::file_look_up, asked);
}

std::wstring link_text_of(const std::wstring& path);

std::string location(const std::string& path, bool follow_final) {
    // An empty path leads to the current folder, as on POSIX.
    std::wstring place = plain_path(full_path_of(path.empty() ? std::wstring(L".") : widen(path)));
    // A chain of links longer than the system follows is left where it stops.
    for (int hop = 0; hop < max_link_hops; ++hop) {
        const std::size_t at = last_separator(place);
        if (at == std::wstring::npos) {
            const Handle root = look_at(place, true);
            const std::wstring final_path = root ? final_path_of(root.get()) : std::wstring();
            return folded(final_path.empty() ? place : final_path, path);
        }
        const std::wstring folder = resolved_folder(place.substr(0, at == 2 ? 3 : at));
        const std::wstring entry = joined(folder, place.substr(at + 1));
        const EntryKind kind = kind_of(entry);
        if (kind == EntryKind::link && follow_final) {
            const std::wstring target = link_text_of(entry);
            if (target.empty())
                return folded(entry, path);
            place = plain_path(full_path_of(is_absolute(target) ? target : joined(folder, target)));
            continue;
        }
        if (kind == EntryKind::missing)
            return folded(entry, path);
        // The entry's own name as stored (a short 8.3 name expanded).
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileW(api_path(entry).c_str(), &found);
        if (!valid(search))
            return folded(entry, path);
        ::FindClose(search);
        return folded(joined(folder, found.cFileName), path);
    }
    return folded(place, path);
}

// The reparse data of a symbolic link or junction, as Windows lays it out.
struct ReparseHeader {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
};

std::wstring link_text_of(const std::wstring& path) {
    const Handle entry(::CreateFileW(
        api_path(path).c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!entry)
        return {};
    std::vector<char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!::DeviceIoControl(entry.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                           static_cast<DWORD>(data.size()), &got, nullptr) ||
        got < sizeof(ReparseHeader))
        return {};
    ReparseHeader header{};
    std::memcpy(&header, data.data(), sizeof header);
    std::size_t names_at = sizeof header;
    if (header.tag == IO_REPARSE_TAG_SYMLINK)
        names_at += sizeof(DWORD);  // the link's flags
    else if (header.tag != IO_REPARSE_TAG_MOUNT_POINT)
        return {};
    const auto text_at = [&](WORD offset, WORD length) {
        if (names_at + offset + length > got)
            return std::wstring();
        std::wstring text(length / sizeof(wchar_t), L'\0');
        std::memcpy(text.data(), data.data() + names_at + offset, text.size() * sizeof(wchar_t));
        return text;
    };
    std::wstring text = text_at(header.print_offset, header.print_length);
    if (text.empty()) {
        text = text_at(header.substitute_offset, header.substitute_length);
        if (text.starts_with(L"\\??\\"))
            text = text.substr(4);
    }
    return text;
}

}  // namespace

std::string resolved_location(const std::string& path) {
    return location(path, true);
}

std::string entry_location(const std::string& path) {
    return location(path, false);
}

std::string link_text(const std::string& path) {
    const std::wstring text = link_text_of(widen(path));
    if (text.empty()) {
        const DWORD error = ::GetLastError();
        fail(FailureKind::file_read_link, path, error == 0 ? ERROR_NOT_A_REPARSE_POINT : error);
    }
    return narrow(text, FailureKind::file_read_link, path);
}

void make_link(const std::string& path, const std::string& text) {
    announce_change(FileChange::make_link, path);
    const std::wstring wide_path = widen(path);
    const std::wstring wide_text = widen(text);
    std::wstring named = wide_text;
    if (!is_absolute(named)) {
        const std::wstring full = full_path_of(wide_path);
        named = full.substr(0, last_separator(full) + 1) + wide_text;
    }
    const DWORD attributes = ::GetFileAttributesW(named.c_str());
    const DWORD kind = attributes != INVALID_FILE_ATTRIBUTES && is_directory(attributes)
                           ? SYMBOLIC_LINK_FLAG_DIRECTORY
                           : 0;
    // Unprivileged creation (developer mode) where the system knows it, else without.
    if (!::CreateSymbolicLinkW(wide_path.c_str(), wide_text.c_str(),
                               kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        !::CreateSymbolicLinkW(wide_path.c_str(), wide_text.c_str(), kind))
        fail(FailureKind::file_make_link, path, ::GetLastError());
    // Some systems report a link made that they cannot make.
    if (kind_of(wide_path) != EntryKind::link)
        fail(FailureKind::file_make_link, path, ERROR_NOT_SUPPORTED);
}

namespace {

// Why the entry at `path` itself would not be deleted or replaced: it refuses for good
// (a read-only file when `read_only_refuses`, a folder, a file this user may not
// delete), another program holds it (or its deletion is pending until one lets go), or
// nothing there stands in the way.
enum class Standing { free, held, refuses };

Standing standing_of(const std::wstring& path, bool read_only_refuses) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return ::GetLastError() == ERROR_ACCESS_DENIED ? Standing::held : Standing::free;
    if (read_only_refuses && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return Standing::refuses;
    if (is_directory(attributes) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return Standing::refuses;
    // Shared with no one: any other program that has it open, whatever it shares, stands
    // in the way (a file open anywhere cannot be replaced but with POSIX semantics).
    const Handle entry(::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                     nullptr));
    if (entry)
        return Standing::free;
    const DWORD error = ::GetLastError();
    if (in_use_elsewhere(error))
        return Standing::held;
    return error == ERROR_ACCESS_DENIED ? Standing::refuses : Standing::free;
}

// A deletion or replacing that failed with `error` on the entries `standings` tell of
// (each read afresh): worth another try unless one refuses for good. Windows answers
// "access denied" for a file another program holds as for one it may not touch.
template <class Standings>
bool worth_another_try(DWORD error, const Standings& standings) {
    if (in_use_elsewhere(error))
        return true;
    if (error != ERROR_ACCESS_DENIED)
        return false;
    for (const Standing standing : standings()) {
        if (standing == Standing::refuses)
            return false;
    }
    return true;
}

// The error to report after the last try: "in use" when another program held an entry.
template <class Standings>
DWORD reported_error(DWORD error, const Standings& standings) {
    if (error != ERROR_ACCESS_DENIED)
        return error;
    for (const Standing standing : standings()) {
        if (standing == Standing::held)
            return ERROR_SHARING_VIOLATION;
    }
    return error;
}

}  // namespace

// Deletes directly: only the system's "not found" from the deletion itself says that
// nothing was there.
bool remove_entry(const std::string& path) {
    const std::wstring wide = widen(path);
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    const bool looked = attributes != INVALID_FILE_ATTRIBUTES;
    if (!looked && means_nothing_there(::GetLastError()))
        return false;
    const EntryKind kind = looked ? kind_from(wide, attributes) : EntryKind::other;
    announce_change(FileChange::remove, path);
    if (kind == EntryKind::directory)
        throw FileError(FailureKind::file_delete, path, FileProblem::is_folder);
    const auto remove = [&] {
        return kind == EntryKind::link && is_directory(attributes)
                   ? ::RemoveDirectoryW(wide.c_str()) != 0
                   : ::DeleteFileW(wide.c_str()) != 0;
    };
    const auto standings = [&] { return std::array{standing_of(wide, true)}; };
    const auto again = [&](DWORD error) { return worth_another_try(error, standings); };
    DWORD error = with_retries(remove, again);
    if (error == ERROR_SUCCESS)
        return true;
    if (means_nothing_there(error))
        return false;
    // A read-only file that this process made (its own working file) goes all the same.
    if (error == ERROR_ACCESS_DENIED && looked && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        kind == EntryKind::regular) {
        const Handle entry(::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                         share_all, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (entry && information_of(entry.get(), info)) {
            const std::lock_guard guard(own_read_only_mutex);
            if (own_read_only.contains(key_of(info)) && set_read_only(entry.get(), false)) {
                error = with_retries(remove, again);
                if (error == ERROR_SUCCESS) {
                    own_read_only.erase(key_of(info));
                    return true;
                }
                set_read_only(entry.get(), true);
            }
        }
    }
    fail(FailureKind::file_delete, path, reported_error(error, standings));
}

namespace {

// The rename with POSIX semantics (NTFS from Windows 10 1809): it replaces a file that
// another program has open with delete sharing, which the classic rename refuses.
// `unsupported` is set where the system or volume has no such rename (older Windows,
// FAT, network shares, wine).
bool rename_posix(const std::wstring& from, const std::wstring& to, bool& unsupported) {
    constexpr DWORD replace_if_exists = 0x1;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
    constexpr DWORD posix_semantics = 0x2;    // FILE_RENAME_FLAG_POSIX_SEMANTICS
    // FileRenameInfoEx, which the headers declare only for Windows 10 1607 and later.
    constexpr auto rename_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    const Handle file(::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, share_all, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return false;
    const std::wstring target = full_path_of(to);
    std::vector<char> buffer(offsetof(FILE_RENAME_INFO, FileName) +
                             (target.size() + 1) * sizeof(wchar_t));
    FILE_RENAME_INFO info{};
    const DWORD flags = replace_if_exists | posix_semantics;
    std::memcpy(&info, &flags, sizeof flags);  // the union of ReplaceIfExists and Flags
    info.RootDirectory = nullptr;
    info.FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(buffer.data(), &info, offsetof(FILE_RENAME_INFO, FileName));
    std::memcpy(buffer.data() + offsetof(FILE_RENAME_INFO, FileName), target.c_str(),
                (target.size() + 1) * sizeof(wchar_t));
    if (::SetFileInformationByHandle(file.get(), rename_info_ex, buffer.data(),
                                     static_cast<DWORD>(buffer.size())))
        return true;
    const DWORD error = ::GetLastError();
    unsupported = attribute_not_kept(error);  // the same answers as for an attribute
    ::SetLastError(error);
    return false;
}

}  // namespace

// Replaces the entry at `to` itself, a link included, in one step: with POSIX
// semantics where the system has them, else with the classic rename (MoveFileExW).
void rename_replacing(const std::string& from, const std::string& to) {
    announce_change(FileChange::rename, to);
    const std::wstring wide_from = widen(from);
    const std::wstring wide_to = widen(to);
    bool posix_unsupported = false;
    // The new file is the run's own: read-only or not, it may take the name.
    const auto standings = [&] {
        return std::array{standing_of(wide_to, true), standing_of(wide_from, false)};
    };
    // A read-only file is never replaced, as Windows refuses to delete one (wine's
    // MoveFileExW would replace it): the same refusal on every system.
    const DWORD target_attributes = ::GetFileAttributesW(wide_to.c_str());
    if (target_attributes != INVALID_FILE_ATTRIBUTES &&
        (target_attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        (target_attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        fail(FailureKind::file_replace, to, ERROR_ACCESS_DENIED, from);
    }
    const DWORD error = with_retries(
        [&] {
            if (!posix_unsupported) {
                if (rename_posix(wide_from, wide_to, posix_unsupported))
                    return true;
                if (!posix_unsupported)
                    return false;
            }
            return ::MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        },
        [&](DWORD failed) { return worth_another_try(failed, standings); });
    if (error != ERROR_SUCCESS)
        fail(FailureKind::file_replace, to, reported_error(error, standings), from);
}

// NTFS journals its folders' entries: nothing is left to put on the disk.
void sync_directory(const std::string& path) {
    announce_change(FileChange::sync_directory, path);
}

namespace {

// The folder locks this process holds (mutex handle -> name): a named mutex belongs to
// a thread and may be taken again by it, so another run of this process waits here.
std::mutex held_locks_mutex;
std::map<std::intptr_t, std::wstring> held_locks;

std::wstring lock_name(const std::string& folder) {
    // FNV-1a of the folder's identity: one name per folder, however it is reached.
    const FileIdentity identity = identity_of(folder);
    std::uint64_t hash = 14695981039346656037u;
    for (const std::uint64_t part : {identity.device, identity.index}) {
        for (int shift = 0; shift < 64; shift += 8) {
            hash ^= (part >> shift) & 0xFF;
            hash *= 1099511628211u;
        }
    }
    static constexpr wchar_t hex[] = L"0123456789abcdef";
    std::wstring name = L"Local\\kqv3to4-folder-";
    for (int shift = 60; shift >= 0; shift -= 4)
        name += hex[(hash >> shift) & 0xF];
    return name;
}

}  // namespace

FolderLock::~FolderLock() {
    if (handle_ == -1)
        return;
    {
        const std::lock_guard guard(held_locks_mutex);
        held_locks.erase(handle_);
    }
    const Handle mutex(handle_of(handle_));
    ::ReleaseMutex(mutex.get());
}

// A named mutex per folder (in this log-in session's namespace) is the lock: the system
// releases it when its process ends, however it ends.
bool FolderLock::lock(std::chrono::milliseconds wait, const std::function<void()>& between_tries) {
    if (!directory_exists(folder_))
        fail(FailureKind::folder_open_to_lock, folder_, ERROR_PATH_NOT_FOUND);
    const std::wstring name = lock_name(folder_);
    Handle mutex(::CreateMutexW(nullptr, FALSE, name.c_str()));
    if (!mutex)
        fail(FailureKind::folder_lock, folder_, ::GetLastError());
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        {
            const std::lock_guard guard(held_locks_mutex);
            const bool held_here =
                std::any_of(held_locks.begin(), held_locks.end(),
                            [&](const auto& held) { return held.second == name; });
            if (!held_here) {
                const DWORD result = ::WaitForSingleObject(mutex.get(), 0);
                if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
                    handle_ = number_of(mutex.release());
                    held_locks[handle_] = name;
                    return true;
                }
                if (result == WAIT_FAILED)
                    fail(FailureKind::folder_lock, folder_, ::GetLastError());
            }
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (between_tries)
            between_tries();
        std::this_thread::sleep_for(lock_poll_interval);
    }
}

// Interrupts: Ctrl+C (SIGINT), Ctrl+Break (SIGBREAK), closing the console (held as
// SIGHUP, 1), logging off and shutting down (SIGTERM) arrive as console events; a raise()
// arrives as the C library's signal.
namespace {

constexpr int close_signal = 1;
constexpr std::array<int, 3> interrupt_signals{SIGINT, SIGBREAK, SIGTERM};
std::atomic<int> held_signal{0};
std::array<void (*)(int), 3> previous_handlers{};
std::array<bool, 3> replaced{};
std::array<bool, 3> ignored{};
// Whether a catcher lives, under a lock that a console event takes too: an event is held
// by the catcher or handled as without one, never lost between the two. A slim lock of
// the system's, which works before the C library has started (a console event may come
// then).
SRWLOCK catcher_lock = SRWLOCK_INIT;
bool catcher_lives = false;

class CatcherGuard {
  public:
    CatcherGuard() { ::AcquireSRWLockExclusive(&catcher_lock); }
    ~CatcherGuard() { ::ReleaseSRWLockExclusive(&catcher_lock); }
    CatcherGuard(const CatcherGuard&) = delete;
    CatcherGuard& operator=(const CatcherGuard&) = delete;
};
// Set while no catcher lives: a console event waits for it before the system ends
// the process.
HANDLE no_catcher = nullptr;

extern "C" void hold_interrupt(int signal) {
    int none = 0;
    held_signal.compare_exchange_strong(none, signal);
    std::signal(signal, hold_interrupt);  // the C library resets it to the default
}

bool ignored_while_caught(int signal) {
    for (std::size_t i = 0; i < interrupt_signals.size(); ++i) {
        if (interrupt_signals[i] == signal)
            return ignored[i];
    }
    return false;
}

BOOL WINAPI on_console_event(DWORD event) {
    int signal = 0;
    switch (event) {
        case CTRL_C_EVENT:
            signal = SIGINT;
            break;
        case CTRL_BREAK_EVENT:
            signal = SIGBREAK;
            break;
        case CTRL_CLOSE_EVENT:
            signal = close_signal;
            break;
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            signal = SIGTERM;
            break;
        default:
            return FALSE;
    }
    const bool from_keyboard = signal == SIGINT || signal == SIGBREAK;
    {
        const CatcherGuard guard;
        if (catcher_lives) {
            if (from_keyboard && ignored_while_caught(signal))
                return TRUE;
            int none = 0;
            held_signal.compare_exchange_strong(none, signal);
            if (from_keyboard)
                return TRUE;
        } else if (!from_keyboard) {
            return FALSE;  // the system ends the process
        }
    }
    // Outside a run, Ctrl+C and Ctrl+Break end the process with the status that a run
    // interrupted ends with (the system's own ending reports STATUS_CONTROL_C_EXIT).
    if (from_keyboard)
        end_as_interrupted(signal);
    // The process ends when this returns: not before the run has undone its work (the
    // system gives a closing console about five seconds, so this is never the limit).
    constexpr DWORD undo_wait_ms = 10'000;
    ::WaitForSingleObject(no_catcher, undo_wait_ms);
    return TRUE;
}

// In place from the process's start rather than from its first run's: a Ctrl+C before
// then would end the process with the system's status, or (under wine, while the C
// library starts up) with status 0, as if the run had been done.
void handle_console_events() {
    if (no_catcher != nullptr)
        return;
    no_catcher = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // The C library puts its own console handler in place at its first signal() for
    // SIGINT or SIGBREAK: done now, so that this one, put in place after it, comes first.
    for (const int signal : {SIGINT, SIGBREAK})
        std::signal(signal, std::signal(signal, SIG_DFL));
    ::SetConsoleCtrlHandler(on_console_event, TRUE);
}

// The loader calls the program's TLS callbacks as it starts the process, before the C
// library's start-up: the earliest moment the program's own code runs.
void NTAPI on_process_start(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        handle_console_events();
}
[[gnu::section(".CRT$XLB"), gnu::used]] PIMAGE_TLS_CALLBACK process_start_callback =
    on_process_start;
// Where no TLS callback is called (a build without the C library's TLS support), at least
// before main.
[[maybe_unused]] const bool console_events_handled = [] {
    handle_console_events();
    return true;
}();

}  // namespace

InterruptCatcher::InterruptCatcher() {
    held_signal = 0;
    for (std::size_t i = 0; i < interrupt_signals.size(); ++i) {
        previous_handlers[i] = std::signal(interrupt_signals[i], hold_interrupt);
        replaced[i] = previous_handlers[i] != SIG_ERR;
        ignored[i] = previous_handlers[i] == SIG_IGN;
        if (ignored[i]) {
            std::signal(interrupt_signals[i], SIG_IGN);  // ignored before, ignored still
            replaced[i] = false;
        }
    }
    ::ResetEvent(no_catcher);
    const CatcherGuard guard;
    catcher_lives = true;
}

InterruptCatcher::~InterruptCatcher() {
    for (std::size_t i = 0; i < interrupt_signals.size(); ++i) {
        if (replaced[i])
            std::signal(interrupt_signals[i], previous_handlers[i]);
    }
    int signal = 0;
    {
        const CatcherGuard guard;
        catcher_lives = false;
        // Read once the process's own handling is back, so that an interrupt that came
        // after take() is not lost between the two.
        signal = held_signal;
    }
    ::SetEvent(no_catcher);
    if (signal == 0 || signal == taken_)
        return;
    bool default_action = true;
    for (std::size_t i = 0; i < interrupt_signals.size(); ++i) {
        if (interrupt_signals[i] == signal && replaced[i])
            default_action = previous_handlers[i] == SIG_DFL;
    }
    // Handled now as it would have been without the catcher; the default ends the
    // process with the same status as end_as_interrupted.
    if (default_action)
        end_as_interrupted(signal);
    std::raise(signal);
}

bool hold_interrupt_and_wait(int signal, std::chrono::milliseconds wait) {
    {
        const CatcherGuard guard;
        if (!catcher_lives)
            return false;
        int none = 0;
        held_signal.compare_exchange_strong(none, signal);
    }
    ::WaitForSingleObject(no_catcher, static_cast<DWORD>(wait.count()));
    return true;
}

int InterruptCatcher::caught() const {
    return held_signal;
}

// The same status as the POSIX build reports for a run ended by an interrupt.
void end_as_interrupted(int signal) {
    std::fflush(nullptr);
    std::_Exit(128 + signal);
}

}  // namespace kqv
