// A file-layer observer that is the process's own for as long as it lives: the tests'
// way to watch the changes and lookups the file layer makes, or to fail one of them.
#pragma once

#include <string>

#include "system/file_ops.h"

namespace kqv::test {

class ScopedFileObserver : public FileChangeObserver {
  public:
    ScopedFileObserver() : previous_(observe_file_changes(this)) {}
    ~ScopedFileObserver() override { observe_file_changes(previous_); }
    ScopedFileObserver(const ScopedFileObserver&) = delete;
    ScopedFileObserver& operator=(const ScopedFileObserver&) = delete;

    void before(FileChange /*change*/, const std::string& /*path*/) override {}

  private:
    FileChangeObserver* previous_;
};

}  // namespace kqv::test
