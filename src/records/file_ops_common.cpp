// The parts of the file layer that are the same on every platform.
#include <atomic>
#include <filesystem>

#include "records/file_ops.h"

namespace kqv {
namespace {

std::atomic<FileChangeObserver*> change_observer{nullptr};

}  // namespace

std::string folder_of(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

FileChangeObserver* observe_file_changes(FileChangeObserver* observer) {
    return change_observer.exchange(observer);
}

namespace detail {

void announce_change(FileChange change, const std::string& path) {
    if (FileChangeObserver* observer = change_observer.load())
        observer->before(change, path);
}

}  // namespace detail
}  // namespace kqv
