#include "report.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "line_buffer.h"
#include "stream_write.h"
#include "sys_calls.h"

namespace nubrix {

void exitNow(int status) {
  sys().exit(status);
  _exit(status);  // only if a replaced exit returned
}

void dieOfBrokenPipe() {
  // Restore the default action before unblocking, so that a SIGPIPE left pending by the failed write kills
  // the process the moment it is delivered.
  struct sigaction defaultAction = {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sys().sigaction(SIGPIPE, &defaultAction, nullptr);
  sigset_t pipeOnly;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sys().sigprocmask(SIG_UNBLOCK, &pipeOnly, nullptr);
  sys().raise(SIGPIPE);
  // Only if the signal could not be raised: still end the run as a failure.
  exitNow(1);
}

void writeToStderr(std::string_view text) {
  const WriteOutcome outcome = writeFully(STDERR_FILENO, text);
  if (outcome.status == WriteStatus::failed && outcome.errnum == EPIPE) dieOfBrokenPipe();
}

void writeCountLine(std::int64_t count) {
  LineBuffer line;
  line.appendDecimal(count);
  line.append('\n');
  const WriteOutcome outcome = writeFully(STDOUT_FILENO, line.view());
  switch (outcome.status) {
    case WriteStatus::complete:
      return;
    case WriteStatus::stalled:
      fatalReport({.operation = "write", .path = "/dev/stdout", .errnum = kShortWrite});
    case WriteStatus::failed:
      if (outcome.errnum == EPIPE) dieOfBrokenPipe();
      fatalReport({.operation = "write", .path = "/dev/stdout", .errnum = outcome.errnum});
  }
}

void fatalReport(const FileError& error) {
  LineBuffer line;
  line.append("error: ");
  appendFileErrorText(line, error);
  line.append('\n');
  writeToStderr(line.view());
  exitNow(1);
}

}  // namespace nubrix
