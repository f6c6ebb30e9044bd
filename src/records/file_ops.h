// The few whole-file services the conversion needs, each failing with a FileError
// that names the file and says why.
#pragma once

#include <string>

namespace kqv {

// True when a regular file stands at `path` (links followed; a directory does not count).
bool regular_file_exists(const std::string& path);

// True when a directory stands at `path` (links followed).
bool directory_exists(const std::string& path);

// True when both paths name one existing file, through any path or link.
bool same_file(const std::string& first, const std::string& second);

// Replaces the contents of `to` (created when missing) by those of `from`.
void copy_file_over(const std::string& from, const std::string& to);

// Deletes the file; a missing file is a failure.
void remove_file(const std::string& path);

// Deletes the file when there is one; returns whether it was there.
bool remove_file_if_present(const std::string& path);

}  // namespace kqv
