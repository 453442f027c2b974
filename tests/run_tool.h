// SPDX-License-Identifier: MIT
// Runs the built nubrix executable in a child process and collects what it wrote, how it ended, and nothing
// else: no shell stands between the test and the tool, so arguments and argument 0 arrive byte for byte.
#pragma once

#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

namespace nubrix::testing {

enum class SigpipeAtStart { normal, ignored, blocked };

struct RunOptions {
  std::vector<std::string> arguments;    // after argument 0
  std::optional<std::string> argument0;  // default: the executable's path; ignored with emptyArgv
  bool emptyArgv = false;                // start the tool with no argument vector at all
  std::string workingDirectory;          // default: the test's own
  bool asUnprivilegedUser = false;       // drop to nobody (65534) when running as root
  SigpipeAtStart sigpipe = SigpipeAtStart::normal;
  // Descriptors to install as standard output and standard error instead of capturing pipes; -1 captures,
  // kClosed starts the tool with that descriptor closed.
  int stdoutFd = -1;
  int stderrFd = -1;
  bool closeStdin = false;
  // Limits set in the child just before exec (the first two in bytes); unset, the test's own are inherited.
  std::optional<rlim_t> stackLimit;         // RLIMIT_STACK
  std::optional<rlim_t> addressSpaceLimit;  // RLIMIT_AS
  std::optional<rlim_t> descriptorLimit;    // RLIMIT_NOFILE: the descriptor numbers the tool may open
  // The environment to start the tool with instead of the test's own. (A stack limit also bounds the room for
  // the arguments and the environment: a quarter of it.)
  std::optional<std::vector<std::string>> environment;
};

inline constexpr int kClosed = -2;

struct RunResult {
  std::string out;
  std::string err;
  int exitCode = -1;  // -1 when killed by a signal
  int signal = 0;
};

RunResult runTool(const RunOptions& options);

// A tool started but not yet collected, for tests that act while it runs.
struct RunningTool {
  int pid;
  int outFd;  // the reading ends of the capturing pipes, or -1
  int errFd;
};

RunningTool startTool(const RunOptions& options);
RunResult finishTool(RunningTool& tool);

// Whether the tool is still running, and not merely waiting to be collected.
bool isRunning(const RunningTool& tool);

// The scheduler state of the running tool from /proc: 'R' running, 'S' sleeping, and so on.
char schedulerState(const RunningTool& tool);

// The common case: run with `arguments` in `workingDirectory`.
RunResult runTool(std::vector<std::string> arguments, const std::string& workingDirectory = "");

}  // namespace nubrix::testing
