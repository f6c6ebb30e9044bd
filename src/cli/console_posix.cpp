// The batch tool's edge on POSIX systems: arguments and output are bytes, UTF-8 as
// given.
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "cli/console.h"

namespace kqv::cli {

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::vector<std::string> expanded_names(const std::vector<std::string>& patterns) {
    return patterns;
}

bool is_unmatched_pattern(const std::string&) {
    return false;
}

void write_out(std::string_view text) {
    std::cout << text << std::flush;
}

void write_err(std::string_view text) {
    std::cerr << text << std::flush;
}

bool err_is_terminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void ignore_broken_pipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

std::ostream& out_stream() {
    return std::cout;
}

}  // namespace kqv::cli
