// Starts the real batch tool (KQV_CONVERT_TOOL, its path, set by the test's build) as a
// child process and collects its exit status and both output streams (through
// support/process.h, which has one implementation per platform).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"

#ifndef KQV_CONVERT_TOOL
#error "KQV_CONVERT_TOOL must name the batch tool to run"
#endif

namespace kqv::test {

using ToolResult = ProcessResult;

// The batch tool started in the current directory, or in `directory`. Its output goes
// to temporary files outside it, so nothing but the tool's own work shows there.
// `file_size_limit` (bytes, POSIX only) makes any write beyond it fail as a full disk
// would. `own_console` as for StartedProcess. A tool that hangs is ended after 60 seconds.
class StartedTool : public StartedProcess {
  public:
    explicit StartedTool(const std::vector<std::string>& arguments,
                         std::optional<std::uint64_t> file_size_limit = std::nullopt,
                         const std::string& directory = ".", bool own_console = false)
        : StartedProcess(KQV_CONVERT_TOOL, arguments, file_size_limit, directory, own_console) {}
};

inline ToolResult run_tool(const std::vector<std::string>& arguments,
                           std::optional<std::uint64_t> file_size_limit = std::nullopt) {
    return StartedTool(arguments, file_size_limit).wait();
}

}  // namespace kqv::test
