// One run of a platform query tool (the disk tool, df, ps, the disk-image
// tool): started by absolute path with an argument vector, standard output on
// a pipe, standard error on the null device, standard input inherited, no time
// limit (these are queries of the system's own tables, which answer without
// waiting on a drive; the one tool that can hang on a device, the disk tool's
// ejection, runs through Eject with its own time-out). The platform classes
// take the runner as a value so that tests can stand in for the tools.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ToolResult {
  // The exit status; 128 + the signal for a tool killed by one; -1 when the
  // tool could not be started (or its output could not be read).
  int status = -1;
  std::string output;  // every byte the tool wrote to standard output
};

using ToolRunner =
    std::function<ToolResult(const std::string& tool, const std::vector<std::string>& arguments)>;

// The real runner: reads the pipe to its end first, then waits for the exit,
// so a tool that prints more than a pipe holds never blocks. A tool path or
// argument holding U+0000 is refused (status -1) rather than cut short.
ToolResult runTool(const std::string& tool, const std::vector<std::string>& arguments);
