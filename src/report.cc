// SPDX-License-Identifier: MIT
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
  // The table's exit is a function pointer, which cannot be declared [[noreturn]]; should a replacement
  // return anyway, this keeps exitNow's promise.
  _exit(status);  // direct call: fallback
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
  const WriteResult result = writeFully(STDERR_FILENO, text);
  if (result.status == WriteStatus::failed && result.errnum == EPIPE) dieOfBrokenPipe();
}

void writeToStderr(std::span<const std::string_view> pieces) {
  const WriteResult result = writeFully(STDERR_FILENO, pieces);
  if (result.status == WriteStatus::failed && result.errnum == EPIPE) dieOfBrokenPipe();
}

void writeCountLine(std::int64_t count) {
  LineBuffer line;
  line.appendDecimal(count);
  line.endLine();
  const WriteResult result = writeFully(STDOUT_FILENO, line.view());
  switch (result.status) {
    case WriteStatus::complete:
      return;
    case WriteStatus::shortWrite:
      fatalReport({.operation = "write", .path = "/dev/stdout", .shortWrite = true});
    case WriteStatus::failed:
      if (result.errnum == EPIPE) dieOfBrokenPipe();
      fatalReport({.operation = "write", .path = "/dev/stdout", .errnum = errorNumberOf(result.errnum)});
  }
}

void fatalReport(const FileError& error) {
  // Gathered from where the pieces already are: a path as long as the kernel takes needs no heap.
  LineBuffer reason;
  const std::array<std::string_view, 5> text = fileErrorTextPieces(error, reason);
  const std::string_view line[] = {"error: ", text[0], text[1], text[2], text[3], text[4], "\n"};
  writeToStderr(line);
  exitNow(1);
}

}  // namespace nubrix
