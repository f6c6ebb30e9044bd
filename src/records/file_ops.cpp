/*
 * Answers questions about paths, copies file contents and deletes files through POSIX calls. The
 * queries turn a failed stat into false, while copying and deleting throw FileError with the errno
 * text. During a copy, Descriptor objects own both open files, so a throw at any step still closes
 * them.
 */
#include "records/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "records/errors.h"

namespace kqv {
namespace {

// Closes a descriptor on every way out of a function unless released.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        // A negative value means that open failed or release gave the descriptor away, so there is
        // nothing to close.
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor number twice, and by then the number could belong to
    // another file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

}  // namespace

bool regular_file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool directory_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool same_file(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    // Inode numbers are unique only within one file system, so the device must match as well.
    return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void copy_file_over(const std::string& from, const std::string& to) {
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        throw FileError(from, "cannot open to copy it to '" + to + "'", errno);
    }
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) {
        throw FileError(from, "cannot read the file's length", errno);
    }
    // This check comes before the target is opened, because O_TRUNC empties it; a refused source
    // leaves the target as it was.
    if (!S_ISREG(info.st_mode)) {
        throw FileError(from, "cannot copy", "not a regular file");
    }
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        throw FileError(to, "cannot create to copy '" + from + "' into it", errno);
    }
    // The kernel copies without passing the bytes through the program where it can;
    // where it cannot (another file system, an old kernel), the bytes go through a buffer.
    for (;;) {
        // Null offsets make the call advance both descriptors' own positions, so a later fallback
        // resumes where this loop stopped. One call moves at most 1 GiB; larger files take several
        // rounds.
        ssize_t copied = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            break;
        throw FileError(to, "copy from '" + from + "'", errno);
    }
    // This loop also runs after a complete kernel copy, where the first read returns 0 and ends
    // it.
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(from, "read while copying", errno);
        }
        if (got == 0)
            break;
        // write may accept fewer bytes than asked, so the rest is offered again from done onwards.
        for (ssize_t done = 0; done < got;) {
            ssize_t put =
                ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                throw FileError(to, "write while copying '" + from + "'", errno);
            }
            done += put;
        }
    }
    // Some write errors surface only at close, so its result is checked here; release comes first
    // to keep the destructor from closing again.
    if (::close(out.release()) != 0) {
        throw FileError(to, "close after copying", errno);
    }
}

void remove_file(const std::string& path) {
    if (::unlink(path.c_str()) != 0) {
        throw FileError(path, "cannot delete", errno);
    }
}

bool remove_file_if_present(const std::string& path) {
    if (::unlink(path.c_str()) == 0)
        return true;
    // Only a missing path counts as nothing to delete; other errors, such as denied permission,
    // still throw.
    if (errno == ENOENT)
        return false;
    throw FileError(path, "cannot delete", errno);
}

}  // namespace kqv
