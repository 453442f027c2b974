// SPDX-License-Identifier: MIT
#include "run_tool.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "temp_dir.h"

namespace nubrix::testing {
namespace {

[[noreturn]] void childFails(const char* what) {
  const int error = errno;
  dprintf(126, "%s: errno %d\n", what, error);
  _exit(127);
}

// A copy of the executable that an unprivileged user can run, made once: the build tree may sit where only
// root can reach it (under /root, say).
const std::string& executableForUnprivilegedUser() {
  static const TempDir dir;
  static const std::string path = [] {
    std::string copy = dir.write("nubrix", readFile(NUBRIX_BINARY));
    if (chmod(copy.c_str(), 0755) != 0) throw std::runtime_error("chmod " + copy);
    return copy;
  }();
  return path;
}

#if NUBRIX_COVERAGE
// Where an unprivileged run writes its coverage counters, made once and removed when the test program ends:
// the build tree's counter files belong to root, and these are not counted.
const std::string& countersForUnprivilegedUser() {
  static const TempDir dir;
  static const std::string path = [] {
    if (chmod(dir.path().c_str(), 0777) != 0) throw std::runtime_error("chmod " + dir.path());
    return dir.path();
  }();
  return path;
}
#endif

void installDescriptor(int source, int target) {
  if (source == kClosed) {
    close(target);
  } else if (dup2(source, target) < 0) {
    childFails("dup2");
  }
}

}  // namespace

RunningTool startTool(const RunOptions& options) {
  int outPipe[2];
  int errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

  std::string argument0 = options.argument0.value_or(NUBRIX_BINARY);
  std::vector<std::string> arguments = options.arguments;
  std::vector<char*> argv;
  if (!options.emptyArgv) {
    argv.push_back(argument0.data());
    for (std::string& argument : arguments) argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> environment = options.environment.value_or(std::vector<std::string>());
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  // Started by path, not through a descriptor: qemu-user, reached through binfmt_misc on other
  // architectures, cannot start a program from a close-on-exec descriptor.
  const bool dropPrivileges = options.asUnprivilegedUser && geteuid() == 0;
  const std::string executable = dropPrivileges ? executableForUnprivilegedUser() : std::string(NUBRIX_BINARY);
#if NUBRIX_COVERAGE
  const std::string counters = dropPrivileges ? countersForUnprivilegedUser() : std::string();
#endif

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    (void)signal(SIGPIPE, options.sigpipe == SigpipeAtStart::ignored ? SIG_IGN : SIG_DFL);
    if (options.sigpipe == SigpipeAtStart::blocked) {
      sigset_t pipeOnly;
      sigemptyset(&pipeOnly);
      sigaddset(&pipeOnly, SIGPIPE);
      sigprocmask(SIG_BLOCK, &pipeOnly, nullptr);
    }
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) childFails("chdir");
    if (dropPrivileges) {
      constexpr uid_t kNobody = 65534;
      if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
          setresuid(kNobody, kNobody, kNobody) != 0) {
        childFails("dropping privileges");
      }
#if NUBRIX_COVERAGE
      // It writes its counters in a folder of this test program's own, rather than complain on standard error
      // that it cannot write the build tree's.
      if (setenv("GCOV_PREFIX", counters.c_str(), 1) != 0) childFails("setenv");
#endif
    }
    if (options.closeStdin) {
      close(STDIN_FILENO);
    } else {
      const int devNull = open("/dev/null", O_RDONLY);
      dup2(devNull, STDIN_FILENO);
      close(devNull);
    }
    installDescriptor(options.stdoutFd == -1 ? outPipe[1] : options.stdoutFd, STDOUT_FILENO);
    installDescriptor(options.stderrFd == -1 ? errPipe[1] : options.stderrFd, STDERR_FILENO);
    const auto limit = [](int resource, const std::optional<rlim_t>& amount) {
      if (!amount) return;
      const rlimit value = {.rlim_cur = *amount, .rlim_max = *amount};
      if (setrlimit(resource, &value) != 0) childFails("setrlimit");
    };
    limit(RLIMIT_STACK, options.stackLimit);
    limit(RLIMIT_AS, options.addressSpaceLimit);
    limit(RLIMIT_NOFILE, options.descriptorLimit);  // last: nothing here opens a descriptor after it
    execve(executable.c_str(), argv.data(), options.environment ? envp.data() : environ);
    childFails("execve");
  }

  close(outPipe[1]);
  close(errPipe[1]);
  return {pid, outPipe[0], errPipe[0]};
}

RunResult finishTool(RunningTool& tool) {
  RunResult result;
  pollfd streams[2] = {{tool.outFd, POLLIN, 0}, {tool.errFd, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int openStreams = 2;
  while (openStreams > 0) {
    if (poll(streams, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(streams[i].fd);
        streams[i].fd = -1;
        --openStreams;
      }
    }
  }
  tool.outFd = tool.errFd = -1;
  int status = 0;
  while (waitpid(tool.pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid");
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

RunResult runTool(const RunOptions& options) {
  RunningTool tool = startTool(options);
  return finishTool(tool);
}

bool isRunning(const RunningTool& tool) {
  siginfo_t info = {};
  return waitid(P_PID, static_cast<id_t>(tool.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

char schedulerState(const RunningTool& tool) {
  // /proc/PID/stat: "PID (COMMAND) STATE ...", where COMMAND may itself hold parentheses.
  std::ifstream stat("/proc/" + std::to_string(tool.pid) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() ? line[end + 2] : '?';
}

RunResult runTool(std::vector<std::string> arguments, const std::string& workingDirectory) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.workingDirectory = workingDirectory;
  return runTool(options);
}

}  // namespace nubrix::testing
