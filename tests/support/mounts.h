// File systems mounted for a test at a folder inside its scratch directory, unmounted
// when the object goes: a small tmpfs (a disk that fills up), a bind mount (one folder
// under two paths), a FAT image through FUSE (a file system without POSIX permissions),
// also one whose server the test can stop (a stuck drive). POSIX only. Mounting needs
// root and the tools: each maker says why it could not mount, for the test to skip with.
#pragma once

#include <mntent.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"

namespace kqv::test {

// The full path of the program `name` found in PATH or the system's sbin folders (where
// mkfs tools live); empty when there is none.
inline std::string program_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(std::string(path == nullptr ? "" : path) + ":/usr/sbin:/sbin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Whether a file system is mounted at the absolute path `at`, seen in the mount table
// without asking it.
inline bool is_mount_point(const std::string& at) {
    std::FILE* table = ::setmntent("/proc/self/mounts", "r");
    if (table == nullptr)
        return false;
    bool found = false;
    mntent entry{};
    char line[4096];
    while (!found && ::getmntent_r(table, &entry, line, sizeof line) != nullptr)
        found = at == entry.mnt_dir;
    ::endmntent(table);
    return found;
}

class Mounted {
  public:
    ~Mounted() {
        // A stopped server answers again first, so that the calls waiting on it end.
        resumer_ = {};
        // A FUSE file system may be busy for a moment after its last file is closed;
        // one that stays busy is detached, so that no mount outlives the test.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (::umount2(path_.c_str(), 0) == 0 || errno == EINVAL)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::umount2(path_.c_str(), MNT_DETACH);
    }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;

    const std::string& path() const { return path_; }

    // A tmpfs of `bytes` (rounded up to whole pages) at `at`, made if missing.
    static std::unique_ptr<Mounted> tmpfs(const std::string& at, std::uint64_t bytes,
                                          std::string& why_not) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        return by_call(at, why_not,
                       [&] { return ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()); });
    }

    // The folder `from` also at `at`, made if missing.
    static std::unique_ptr<Mounted> bind(const std::string& from, const std::string& at,
                                         std::string& why_not) {
        return by_call(at, why_not, [&] {
            return ::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr);
        });
    }

    // A fresh FAT file system of `megabytes` in the image file `image`, mounted at `at`
    // for reading and writing by fusefat.
    static std::unique_ptr<Mounted> fat(const std::string& image, int megabytes,
                                        const std::string& at, std::string& why_not) {
        const std::string fusefat = fat_image(image, megabytes, at, why_not);
        if (fusefat.empty())
            return nullptr;
        // fusefat returns once the file system is mounted, leaving its daemon serving it.
        const ProcessResult mounted = StartedProcess(fusefat, {"-o", "rw+", image, at}).wait();
        if (mounted.exit_code != 0) {
            why_not = "fusefat failed: " + mounted.err;
            return nullptr;
        }
        return std::unique_ptr<Mounted>(new Mounted(at));
    }

    // The same, served by a fusefat that the test holds, for stop_answering().
    static std::unique_ptr<Mounted> held_fat(const std::string& image, int megabytes,
                                             const std::string& at, std::string& why_not) {
        const std::string fusefat = fat_image(image, megabytes, at, why_not);
        if (fusefat.empty())
            return nullptr;
        // The mount table names the folder as the kernel sees it, links resolved.
        const std::string where = std::filesystem::canonical(at).string();
        std::unique_ptr<Mounted> mounted(new Mounted(at));
        // Attributes are not kept in the kernel, so that every look at the drive asks it.
        mounted->server_ = std::make_unique<StartedProcess>(
            fusefat,
            std::vector<std::string>{"-f", "-o", "rw+,attr_timeout=0,entry_timeout=0", image, at});
        for (int attempt = 0; attempt < 200 && !is_mount_point(where); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!is_mount_point(where)) {
            why_not = "fusefat did not mount " + at;
            return nullptr;  // unmounted all the same, should it mount late
        }
        return mounted;
    }

    // Stops the server of a held_fat (SIGSTOP): the file system stays mounted, and every
    // call that looks at it waits, as on a stuck drive. After `at_most` the server goes on
    // again, so that a test whose code waits on the drive fails rather than hangs.
    void stop_answering(std::chrono::milliseconds at_most) {
        server_->send_signal(SIGSTOP);
        resumer_ = std::jthread([this, at_most](std::stop_token stop) {
            std::mutex mutex;
            std::unique_lock lock(mutex);
            std::condition_variable_any never_woken;
            never_woken.wait_for(lock, stop, at_most, [] { return false; });
            server_->send_signal(SIGCONT);
        });
    }

  private:
    explicit Mounted(std::string path) : path_(std::move(path)) {}

    // Makes a FAT file system of `megabytes` in `image` and the folder `at`; the path of
    // fusefat, or empty with the reason in `why_not`.
    static std::string fat_image(const std::string& image, int megabytes, const std::string& at,
                                 std::string& why_not) {
        const std::string mkfs = program_path("mkfs.vfat");
        const std::string fusefat = program_path("fusefat");
        if (mkfs.empty() || fusefat.empty()) {
            why_not = "mkfs.vfat (dosfstools) or fusefat is not installed";
            return {};
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_not = std::string("/dev/fuse cannot be used: ") + std::strerror(errno);
            return {};
        }
        std::filesystem::create_directories(at);
        const ProcessResult made =
            StartedProcess(mkfs, {"-C", image, std::to_string(megabytes * 1024)}).wait();
        if (made.exit_code != 0) {
            why_not = "mkfs.vfat failed: " + made.err;
            return {};
        }
        return fusefat;
    }

    template <typename MountCall>
    static std::unique_ptr<Mounted> by_call(const std::string& at, std::string& why_not,
                                            MountCall mount_call) {
        std::filesystem::create_directories(at);
        if (mount_call() != 0) {
            why_not = "cannot mount at " + at + ": " + std::strerror(errno);
            return nullptr;
        }
        return std::unique_ptr<Mounted>(new Mounted(at));
    }

    std::string path_;
    std::unique_ptr<StartedProcess> server_;  // the FUSE server of a held_fat
    std::jthread resumer_;                    // lets a stopped server go on again
};

}  // namespace kqv::test
