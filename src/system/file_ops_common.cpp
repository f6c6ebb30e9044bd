// The parts of the file layer that are the same on every platform.
#include <atomic>
#include <filesystem>
#include <utility>

#include "system/file_ops.h"

namespace kqv {
namespace {

std::atomic<FileChangeObserver*> change_observer{nullptr};

}  // namespace

File::~File() {
    if (is_open())
        close_quietly(handle_);
}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, no_handle)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (is_open())
            close_quietly(handle_);
        handle_ = std::exchange(other.handle_, no_handle);
        path_ = std::move(other.path_);
    }
    return *this;
}

// Through char8_t text, so that the path is read and given back as UTF-8 on every
// platform (a plain std::string is read in the ANSI code page on Windows).
std::string folder_of(const std::string& path) {
    const std::filesystem::path parent =
        std::filesystem::path(std::u8string(path.begin(), path.end())).parent_path();
    if (parent.empty())
        return ".";
    const std::u8string text = parent.u8string();
    return std::string(text.begin(), text.end());
}

namespace {

std::filesystem::path as_path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string as_text(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::string file_name_of(const std::string& path) {
    return as_text(as_path(path).filename());
}

std::string absolute_path_of(const std::string& path) {
    return as_text(std::filesystem::absolute(as_path(path)).lexically_normal());
}

FileChangeObserver* observe_file_changes(FileChangeObserver* observer) {
    return change_observer.exchange(observer);
}

namespace detail {

void announce_change(FileChange change, const std::string& path) {
    if (FileChangeObserver* observer = change_observer.load())
        observer->before(change, path);
}

void announce_look_up(const std::string& path) {
    if (FileChangeObserver* observer = change_observer.load())
        observer->before_look_up(path);
}

}  // namespace detail
}  // namespace kqv
