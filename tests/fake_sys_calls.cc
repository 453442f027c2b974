// SPDX-License-Identifier: MIT
#include "fake_sys_calls.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace nubrix::testing {
namespace {

FakeSysCalls* current = nullptr;

// Pops the next step for a call; true means "fail", with errno already set.
bool nextStepFails(std::deque<Step>& script) {
  if (script.empty()) return false;
  const Step step = script.front();
  script.pop_front();
  if (step.result >= 0) return false;
  errno = step.error;
  return true;
}

int fakeOpen(const char* path, int flags) {
  current->openFlags.push_back(flags);
  return nextStepFails(current->opens) ? -1 : realSysCalls().open(path, flags);
}

int fakeFstat(int fd, struct stat* info) {
  return nextStepFails(current->fstats) ? -1 : realSysCalls().fstat(fd, info);
}

ssize_t fakeRead(int fd, void* buffer, std::size_t count) {
  return nextStepFails(current->reads) ? -1 : realSysCalls().read(fd, buffer, count);
}

ssize_t fakeWrite(int fd, const void* buffer, std::size_t count) {
  ++current->writeCalls;
  std::size_t accepted = count;
  if (!current->writes.empty()) {
    const Step step = current->writes.front();
    current->writes.pop_front();
    if (step.result < 0) {
      errno = step.error;
      return -1;
    }
    accepted = std::min(count, static_cast<std::size_t>(step.result));
  } else if (current->realWrites.count(fd) != 0) {
    return realSysCalls().write(fd, buffer, count);
  }
  current->written[fd].append(static_cast<const char*>(buffer), accepted);
  return static_cast<ssize_t>(accepted);
}

int fakePoll(struct pollfd* fds, nfds_t count, int /*timeoutMs*/) {
  ++current->pollCalls;
  current->lastPollEvents = fds[0].events;
  if (nextStepFails(current->polls)) return -1;
  for (nfds_t i = 0; i < count; ++i) fds[i].revents = fds[i].events;
  return static_cast<int>(count);
}

int fakeClose(int fd) {
  ++current->closeCalls;
  return realSysCalls().close(fd);
}

[[noreturn]] void fakeExit(int status) {
  if (const std::string& out = current->written[STDOUT_FILENO]; !out.empty()) {
    const std::string report = "fake exit: standard output took \"" + out + "\"\n";
    realSysCalls().write(STDERR_FILENO, report.data(), report.size());
  }
  realSysCalls().exit(status);
  _exit(status);
}

}  // namespace

FakeSysCalls::FakeSysCalls() : calls_(realSysCalls()) {
  if (current != nullptr) throw std::logic_error("one FakeSysCalls at a time");
  current = this;
  calls_.open = fakeOpen;
  calls_.fstat = fakeFstat;
  calls_.read = fakeRead;
  calls_.write = fakeWrite;
  calls_.poll = fakePoll;
  calls_.close = fakeClose;
  calls_.exit = fakeExit;
  setSysCallsForTesting(&calls_);
}

FakeSysCalls::~FakeSysCalls() {
  setSysCallsForTesting(nullptr);
  current = nullptr;
}

}  // namespace nubrix::testing
