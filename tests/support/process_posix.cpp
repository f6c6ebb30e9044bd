// Starting a program in a test, on POSIX systems.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>

#include "support/process.h"

namespace kqv::test {
namespace {

// Undoes the cast made in the constructor; the class keeps its streams as plain integers.
std::FILE* file_of(std::intptr_t handle) {
    return reinterpret_cast<std::FILE*>(handle);
}

// The program wrote through a duplicate of this descriptor and so moved the shared position; hence
// the rewind. Appending by length keeps NUL bytes. The stream is closed at the end, which also
// deletes the temporary file, so this works once per stream.
std::string contents_of(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}

}  // namespace

StartedProcess::StartedProcess(const std::string& program,
                               const std::vector<std::string>& arguments,
                               std::optional<std::uint64_t> file_size_limit,
                               const std::string& directory, bool) {
    // Unnamed temporary files: nothing but the program's own work shows in the folder.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr)
        throw std::runtime_error("cannot make files for the program's output");
    out_ = reinterpret_cast<std::intptr_t>(out);
    err_ = reinterpret_cast<std::intptr_t>(err);

    // The words are complete before pointers into them are taken: adding one later could move the
    // strings and leave argv dangling.
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    // Empties the buffers before the fork, so that the child starts without a copy of pending
    // output.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    // From here the child must end in execv or _exit; plain exit would run the test process's own
    // exit handlers a second time. The alarm outlasts execv, and its SIGALRM ends a program that
    // runs too long.
    if (child == 0) {
        ::dup2(::fileno(out), STDOUT_FILENO);
        ::dup2(::fileno(err), STDERR_FILENO);
        if (file_size_limit) {
            // An ignored signal stays ignored across execv, unlike one with a handler.
            std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
            const rlimit limit{*file_size_limit, *file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::alarm(60);
        // The folder changes before execv, so a relative program path is looked up from
        // `directory`. A failed start appears to the caller as exit code 126 or 127, not as an
        // exception.
        if (::chdir(directory.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    process_ = child;
}

StartedProcess::~StartedProcess() {
    // After wait() the process is collected and both streams are closed, so neither may be touched
    // again. Otherwise the waitpid after the kill keeps a zombie from staying behind.
    if (!waited_) {
        ::kill(static_cast<pid_t>(process_), SIGKILL);
        ::waitpid(static_cast<pid_t>(process_), nullptr, 0);
        std::fclose(file_of(out_));
        std::fclose(file_of(err_));
    }
}

bool StartedProcess::wait_for_output(std::string_view text, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    // Keeps the whole output so far: its size is the next offset to read, and a text split between
    // two reads is still found.
    std::string seen;
    for (;;) {
        // Looked at without reaping it, so that wait() still collects it; before the
        // reading, so that what it wrote before it ended is read.
        siginfo_t info{};
        // With WNOHANG, waitid also returns 0 for a program still running; si_pid, zeroed
        // beforehand, tells the two apart.
        const bool ended =
            ::waitid(P_PID, static_cast<id_t>(process_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid != 0;
        // Read at explicit offsets: the program's position in the file stays its own.
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::pread(::fileno(file_of(out_)), buffer, sizeof buffer,
                            static_cast<off_t>(seen.size()))) > 0) {
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        if (seen.find(text) != std::string::npos)
            return true;
        // Tested after the search, so there is at least one look even when `within` is zero.
        if (ended || std::chrono::steady_clock::now() >= deadline)
            return false;
        ::usleep(5000);
    }
}

void StartedProcess::send_signal(int signal) {
    ::kill(static_cast<pid_t>(process_), signal);
}

ProcessResult StartedProcess::wait() {
    int status = 0;
    if (::waitpid(static_cast<pid_t>(process_), &status, 0) != process_)
        throw std::runtime_error("waitpid failed");
    // Set before the output is read, since contents_of closes the streams that the destructor
    // would otherwise close. For the same reason wait() can be called once.
    waited_ = true;
    ProcessResult result;
    // A program that returns 3 gives 3; one ended by SIGKILL, signal 9, gives 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = contents_of(file_of(out_));
    result.err = contents_of(file_of(err_));
    return result;
}

}  // namespace kqv::test
