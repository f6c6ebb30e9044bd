// Starting a program in a test, on Windows: CreateProcessW with the output handles
// redirected to temporary files.
#include "system/win32_support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "support/process.h"

namespace kqv::test {
namespace {

std::wstring widen(const std::string& text) {
    std::optional<std::wstring> wide = winapi::to_utf16_strict(text);
    if (!wide)
        throw std::runtime_error("not UTF-8: " + text);
    return std::move(*wide);
}

// One word of a command line, quoted so that CommandLineToArgvW reads it back as it is.
std::wstring quoted(const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return word;
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

// A temporary file the child inherits, deleted when the last handle goes.
HANDLE inheritable_temporary_file(const char* name) {
    static std::atomic<unsigned> count{0};
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("kqv-" + std::string(name) + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
         std::to_string(::GetTickCount64()) + "-" + std::to_string(count++));
    const HANDLE handle =
        ::CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                      CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot make a file for the program's output");
    return handle;
}

std::string contents_of(const winapi::Handle& file) {
    std::string text;
    LARGE_INTEGER start{};
    ::SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
        text.append(buffer, n);
    }
    return text;
}

HANDLE handle_of(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

StartedProcess::StartedProcess(const std::string& program,
                               const std::vector<std::string>& arguments,
                               std::optional<std::uint64_t> file_size_limit,
                               const std::string& directory, bool own_console)
    : own_console_(own_console) {
    if (file_size_limit)
        throw std::logic_error("Windows has no limit on a process's file size");
    winapi::Handle out(inheritable_temporary_file("out"));
    winapi::Handle err(inheritable_temporary_file("err"));

    std::wstring command_line = quoted(widen(program));
    for (const std::string& argument : arguments) {
        command_line += L" " + quoted(widen(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    const std::wstring folder = widen(directory);
    // Wine now and then fails a start under load for a moment: a few tries before giving up.
    bool started = false;
    DWORD error = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0)
            ::Sleep(200);
        started = ::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                                   own_console ? CREATE_NO_WINDOW : 0, nullptr, folder.c_str(),
                                   &startup, &process) != 0;
        error = started ? 0 : ::GetLastError();
    }
    if (!started) {
        throw std::runtime_error("cannot start " + program + " (error " + std::to_string(error) +
                                 ")");
    }
    const winapi::Handle thread(process.hThread);
    process_ = reinterpret_cast<std::intptr_t>(process.hProcess);
    out_ = reinterpret_cast<std::intptr_t>(out.release());
    err_ = reinterpret_cast<std::intptr_t>(err.release());
}

StartedProcess::~StartedProcess() {
    if (!waited_) {
        ::TerminateProcess(handle_of(process_), 1);
        ::WaitForSingleObject(handle_of(process_), INFINITE);
        ::CloseHandle(handle_of(out_));
        ::CloseHandle(handle_of(err_));
    }
    ::CloseHandle(handle_of(process_));
}

bool StartedProcess::wait_for_output(std::string_view text, std::chrono::milliseconds within) {
    // A handle of its own on the output file, so that the program's position in it
    // stays where the program left it.
    const winapi::Handle reader(::ReOpenFile(
        handle_of(out_), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0));
    if (!reader)
        throw std::runtime_error("cannot read the program's output while it runs");
    const auto deadline = std::chrono::steady_clock::now() + within;
    std::string seen;
    for (;;) {
        // Before the reading, so that what it wrote before it ended is read.
        const bool ended = ::WaitForSingleObject(handle_of(process_), 0) == WAIT_OBJECT_0;
        char buffer[4096];
        DWORD n = 0;
        while (::ReadFile(reader.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) {
            seen.append(buffer, n);
        }
        const bool found = seen.find(text) != std::string::npos;
        if (found || ended || std::chrono::steady_clock::now() >= deadline) {
            return found;
        }
        ::Sleep(5);
    }
}

namespace {

// This process is on the program's console while it presses the keys, and gets them too.
BOOL WINAPI pass_over(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

void StartedProcess::send_signal(int signal) {
    if (!own_console_ || (signal != SIGINT && signal != SIGBREAK))
        throw std::logic_error(
            "Windows presses only Ctrl+C or Ctrl+Break, in a console of its own");
    static const bool passed_over = ::SetConsoleCtrlHandler(pass_over, TRUE) != 0;
    if (!passed_over)
        throw std::runtime_error("cannot let Ctrl+C pass this process");
    // A program just started makes its console as it starts: the keys are pressed the
    // moment it has one that takes them. This process stays without a console after
    // (under wine, a program started from one that has a console gets no console of its
    // own).
    const DWORD event = signal == SIGINT ? CTRL_C_EVENT : CTRL_BREAK_EVENT;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        ::FreeConsole();
        const bool sent = ::AttachConsole(::GetProcessId(handle_of(process_))) &&
                          ::GenerateConsoleCtrlEvent(event, 0);
        const DWORD error = ::GetLastError();
        ::FreeConsole();
        if (sent)
            break;
        if (std::chrono::steady_clock::now() >= deadline ||
            ::WaitForSingleObject(handle_of(process_), 0) == WAIT_OBJECT_0) {
            throw std::runtime_error("cannot press the keys in the program's console (error " +
                                     std::to_string(error) + ")");
        }
        ::Sleep(1);
    }
}

ProcessResult StartedProcess::wait() {
    if (::WaitForSingleObject(handle_of(process_), 60'000) != WAIT_OBJECT_0) {
        ::TerminateProcess(handle_of(process_), 1);
        ::WaitForSingleObject(handle_of(process_), INFINITE);
    }
    waited_ = true;
    DWORD exit_code = 0;
    ::GetExitCodeProcess(handle_of(process_), &exit_code);
    ProcessResult result;
    result.exit_code = static_cast<int>(exit_code);
    result.out = contents_of(winapi::Handle(handle_of(out_)));
    result.err = contents_of(winapi::Handle(handle_of(err_)));
    return result;
}

}  // namespace kqv::test
