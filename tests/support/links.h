// Links in tests, made through the file layer so that they are the same kind of entry
// the run meets. Wine reports a symbolic link made but makes none: tests that need a
// link are skipped where none can be made.
#pragma once

#include <filesystem>
#include <string>

#include "failures/errors.h"
#include "system/file_ops.h"

namespace kqv::test {

// Makes a link at `link` holding `target`; false where the system cannot make one.
inline bool make_test_link(const std::string& target, const std::string& link) {
    try {
        make_link(link, target);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

// Whether links can be made in the temporary folder at all.
inline bool links_can_be_made() {
    static const bool can = [] {
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        const std::string link = (folder / "kqv-link-probe").string();
        remove_entry(link);
        const bool made = make_test_link((folder / "kqv-link-probe-target").string(), link);
        remove_entry(link);
        return made;
    }();
    return can;
}

}  // namespace kqv::test
