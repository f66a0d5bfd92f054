#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace veltvpn::firewall {

struct ToolRun {
    int status = -1;        // the exit status; -1 when the tool did not start, died by a signal or was stopped
    bool timedOut = false;  // stopped at the time limit
    std::string output;     // its standard output and error together, or why it did not run or was stopped
};

// Runs `program` (an absolute path, no shell) with `arguments`, `input` on its standard input and an empty
// environment, in a process group of its own. A tool still running at `limit` is killed with its group and
// reaped. Ignores SIGPIPE in the caller from then on, so that a tool that stops reading cannot end it.
ToolRun runTool(const std::string& program, const std::vector<std::string>& arguments, const std::string& input,
                std::chrono::milliseconds limit);

}  // namespace veltvpn::firewall
