// Starts the real batch tool (KQV_CONVERT_TOOL, its path, set by the test's build) as a
// child process and collects its exit status and both output streams.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef KQV_CONVERT_TOOL
#error "KQV_CONVERT_TOOL must name the batch tool to run"
#endif

namespace kqv::test {

struct ToolResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline std::string contents_of(std::FILE* file) {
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

// The batch tool started in the current directory. Its output goes to unnamed temporary
// files, so nothing but the tool's own work shows in the directory. `file_size_limit`
// (bytes) makes any write beyond it fail as a full disk would. A tool that hangs is
// ended after 60 seconds.
class StartedTool {
  public:
    explicit StartedTool(const std::vector<std::string>& arguments,
                         std::optional<rlim_t> file_size_limit = std::nullopt,
                         const std::string& directory = ".")
        : out_(std::tmpfile()), err_(std::tmpfile()) {
        if (out_ == nullptr || err_ == nullptr)
            throw std::runtime_error("cannot make files for the tool's output");
        std::vector<std::string> words{KQV_CONVERT_TOOL};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);

        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::dup2(::fileno(out_), STDOUT_FILENO);
            ::dup2(::fileno(err_), STDERR_FILENO);
            if (file_size_limit) {
                std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
                const rlimit limit{*file_size_limit, *file_size_limit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::alarm(60);
            if (::chdir(directory.c_str()) != 0)
                ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    StartedTool(const StartedTool&) = delete;
    StartedTool& operator=(const StartedTool&) = delete;

    pid_t pid() const { return pid_; }

    ToolResult wait() {
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_)
            throw std::runtime_error("waitpid failed");
        ToolResult result;
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = contents_of(out_);
        result.err = contents_of(err_);
        return result;
    }

  private:
    std::FILE* out_;
    std::FILE* err_;
    pid_t pid_ = -1;
};

inline ToolResult run_tool(const std::vector<std::string>& arguments,
                           std::optional<rlim_t> file_size_limit = std::nullopt) {
    return StartedTool(arguments, file_size_limit).wait();
}

}  // namespace kqv::test
