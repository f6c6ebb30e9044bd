// Starts a program and hands back its exit status and what it wrote to standard output
// and standard error (caught in temporary files outside the current directory). One
// implementation per platform: process_posix.cpp, process_windows.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kqv::test {

struct ProcessResult {
    int exit_code = -1;  // 128 + the signal for a program a signal ended
    std::string out;
    std::string err;
};

// A program started with `arguments` (UTF-8) in `directory`. `file_size_limit` (bytes,
// POSIX only) makes any write of the program beyond it fail as a full disk would.
// `own_console` (Windows only) gives it a console of its own, without a window, in which
// send_signal presses Ctrl+C. A program still running after 60 seconds is ended.
class StartedProcess {
  public:
    StartedProcess(const std::string& program, const std::vector<std::string>& arguments,
                   std::optional<std::uint64_t> file_size_limit = std::nullopt,
                   const std::string& directory = ".", bool own_console = false);
    ~StartedProcess();  // ends a program not waited for
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;

    // Waits until the program has written `text` to its standard output, up to `within`;
    // false when it has not by then, or ended without.
    bool wait_for_output(std::string_view text, std::chrono::milliseconds within);
    // Sends the program `signal`. Windows sends no signal to another process: there
    // SIGINT and SIGBREAK are Ctrl+C and Ctrl+Break pressed in the program's own console
    // (under wine, Ctrl+C alone arrives).
    void send_signal(int signal);
    // Waits for the program to end.
    ProcessResult wait();

  private:
    std::intptr_t process_ = -1;
    std::intptr_t out_ = -1;
    std::intptr_t err_ = -1;
    [[maybe_unused]] bool own_console_ = false;  // read on Windows alone
    bool waited_ = false;
};

// Starts the program and waits for it.
inline ProcessResult run_process(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 std::optional<std::uint64_t> file_size_limit = std::nullopt) {
    return StartedProcess(program, arguments, file_size_limit).wait();
}

}  // namespace kqv::test
