// The batch tool's edge to its platform: its arguments as UTF-8 text, and its messages
// written so that a path in any script shows as it is (console_posix.cpp,
// console_windows.cpp).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kqv::cli {

// The program's arguments after its name, as UTF-8 text.
std::vector<std::string> arguments(int argc, char** argv);

// Names of files given as patterns: where the system's shells leave "*" and "?" for the
// program (Windows' cmd and PowerShell), each pattern becomes the names of the files it
// matches in its folder, in order (a pattern that matches nothing stays as it is, so
// that its run says so); elsewhere the shell has done it and the names stay as given.
std::vector<std::string> expanded_names(const std::vector<std::string>& patterns);

// True for a name that expanded_names left as it was because, as a pattern, it matched no
// file; always false where the shell expands patterns (a name there may hold "*").
bool is_unmatched_pattern(const std::string& name);

// True when standard error is a terminal (a console), where a line may be rewritten in
// place; false for a file or a pipe.
bool err_is_terminal();

// Writes UTF-8 text to standard output or standard error, at once.
void write_out(std::string_view text);
void write_err(std::string_view text);

// Writing to a reader that has gone (a closed pipe) fails that write, quietly, instead of
// ending the program (POSIX's SIGPIPE); nothing to do elsewhere.
void ignore_broken_pipes();

// Standard output as a stream, for output made piece by piece; it writes as write_out.
std::ostream& out_stream();

}  // namespace kqv::cli
