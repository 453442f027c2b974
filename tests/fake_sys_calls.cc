// SPDX-License-Identifier: MIT
#include "fake_sys_calls.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace nubrix::testing {
namespace {

// Swaps entries of the system-call table for functions that log each call in the one live
// FakeSysCalls, then take a scripted step, do the real call or imitate it. The table holds plain
// functions, which carry no object, so they find their script and records through this pointer and
// use it unchecked. The constructor sets it before installing its table, and the destructor
// restores the guarded table before clearing it. Outside a fake's lifetime, the guarded table
// still turns an exit into an exception.
FakeSysCalls* current = nullptr;

// Throwing keeps the [[noreturn]] promise, since control never comes back to the caller.
[[noreturn]] void throwingExit(int status) { throw ExitCalled{status}; }

// The table of the unit tests when no fake is in place: the real one, but for an exit that unwinds to the
// test. Installed before main, so that it is in place before the first test runs.
const SysCalls* guardedRealSysCalls() {
  // A function-local static is built on the first call, so it is ready even during static
  // initialization, and its address stays valid for the table pointer handed out.
  static const SysCalls calls = [] {
    SysCalls guarded = realSysCalls();
    guarded.exit = throwingExit;
    return guarded;
  }();
  return &calls;
}
// The comma expression exists for its side effect: initializing this constant installs the table,
// and the value is then true.
const bool kGuardInstalled = (setSysCallsForTesting(guardedRealSysCalls()), true);

// Pops the next step for a call; true means "fail", with errno already set.
bool nextStepFails(std::deque<Step>& script) {
  if (script.empty()) return false;
  const Step step = script.front();
  script.pop_front();
  // A step with a result of zero or more is used up too, so a script of accept(0), fail(EIO) lets
  // the first call through and fails the second.
  if (step.result >= 0) return false;
  errno = step.error;
  return true;
}

int fakeOpen(const char* path, int flags) {
  current->calls.emplace_back("open");
  // Recorded before the script is consulted, so failing opens are listed as well.
  current->openFlags.push_back(flags);
  return nextStepFails(current->opens) ? -1 : realSysCalls().open(path, flags);
}

int fakeFstat(int fd, struct stat* info) {
  current->calls.emplace_back("fstat");
  return nextStepFails(current->fstats) ? -1 : realSysCalls().fstat(fd, info);
}

ssize_t fakeRead(int fd, void* buffer, std::size_t count) {
  current->calls.emplace_back("read");
  current->readSizes.push_back(count);
  return nextStepFails(current->reads) ? -1 : realSysCalls().read(fd, buffer, count);
}

// posix_fadvise returns its error number rather than setting errno.
int fakeFadvise(int fd, off_t offset, off_t length, int advice) {
  current->calls.emplace_back("fadvise");
  current->fadviseAdvice.push_back(advice);
  // nextStepFails() does not fit here: it would put the error in errno, while callers of this
  // function look for it in the return value.
  if (!current->fadvises.empty()) {
    const Step step = current->fadvises.front();
    current->fadvises.pop_front();
    if (step.result < 0) return step.error;
  }
  return realSysCalls().fadvise(fd, offset, length, advice);
}

// How many of `count` bytes the next write step accepts, or -1 with errno set.
ssize_t scriptedAcceptance(std::size_t count) {
  // The caller must have checked that the script is not empty.
  const Step step = current->writes.front();
  current->writes.pop_front();
  if (step.result < 0) {
    errno = step.error;
    return -1;
  }
  // A step of 5 accepts 5 of 10 bytes, but only 3 of 3, so a count larger than the request is
  // never reported.
  return static_cast<ssize_t>(std::min(count, static_cast<std::size_t>(step.result)));
}

ssize_t fakeWrite(int fd, const void* buffer, std::size_t count) {
  current->calls.emplace_back("write");
  ++current->writeCalls;
  std::size_t accepted = count;
  // A scripted step takes precedence over realWrites: even on a descriptor listed there, the
  // accepted bytes are then recorded and not written.
  if (!current->writes.empty()) {
    const ssize_t scripted = scriptedAcceptance(count);
    if (scripted < 0) return -1;
    accepted = static_cast<std::size_t>(scripted);
  } else if (current->realWrites.count(fd) != 0) {
    return realSysCalls().write(fd, buffer, count);
  }
  current->written[fd].append(static_cast<const char*>(buffer), accepted);
  return static_cast<ssize_t>(accepted);
}

ssize_t fakeWritev(int fd, const struct iovec* pieces, int count) {
  current->calls.emplace_back("writev");
  ++current->writevCalls;
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) total += pieces[i].iov_len;
  std::size_t accepted = total;
  if (!current->writes.empty()) {
    const ssize_t scripted = scriptedAcceptance(total);
    if (scripted < 0) return -1;
    accepted = static_cast<std::size_t>(scripted);
  } else if (current->realWrites.count(fd) != 0) {
    return realSysCalls().writev(fd, pieces, count);
  }
  std::string& sink = current->written[fd];
  std::size_t left = accepted;
  // Records only the accepted prefix, which may end inside a piece: with pieces of 4 and 6 bytes
  // and 5 accepted, it takes 4 and then 1.
  for (int i = 0; i < count && left > 0; ++i) {
    const std::size_t taken = std::min(left, pieces[i].iov_len);
    sink.append(static_cast<const char*>(pieces[i].iov_base), taken);
    left -= taken;
  }
  return static_cast<ssize_t>(accepted);
}

int fakePoll(struct pollfd* fds, nfds_t count, int /*timeoutMs*/) {
  current->calls.emplace_back("poll");
  ++current->pollCalls;
  // Reads the first entry without looking at the count, so a poll must pass at least one
  // descriptor.
  current->lastPollEvents = fds[0].events;
  if (nextStepFails(current->polls)) return -1;
  for (nfds_t i = 0; i < count; ++i) fds[i].revents = fds[i].events;
  return static_cast<int>(count);
}

std::vector<int> descriptorsIn(const fd_set* set, int count) {
  std::vector<int> descriptors;
  // A null set yields an empty list. The bound at FD_SETSIZE keeps FD_ISSET from reading past the
  // set when the count is larger.
  for (int fd = 0; set != nullptr && fd < std::min(count, FD_SETSIZE); ++fd) {
    if (FD_ISSET(fd, set)) descriptors.push_back(fd);
  }
  return descriptors;
}

int fakeSelect(int count, fd_set* readable, fd_set* writable, fd_set* failed, struct timeval* timeout) {
  current->calls.emplace_back("select");
  current->selectCalls.push_back({count, descriptorsIn(readable, count), descriptorsIn(writable, count),
                                  descriptorsIn(failed, count), timeout != nullptr});
  if (nextStepFails(current->selects)) return -1;
  int ready = 0;
  // As with the real select, a descriptor in two sets counts twice.
  for (const fd_set* set : {readable, writable, failed}) ready += static_cast<int>(descriptorsIn(set, count).size());
  return ready;  // the sets are left as they came: every descriptor in them is ready
}

int fakeNanosleep(const struct timespec* duration, struct timespec* left) {
  current->calls.emplace_back("nanosleep");
  // Widened before multiplying, so that a 32-bit time_t cannot overflow: 2 s and 5 ns give
  // 2000000005.
  current->sleepNanoseconds.push_back(static_cast<long long>(duration->tv_sec) * 1'000'000'000 + duration->tv_nsec);
  if (nextStepFails(current->sleeps)) {
    // A failed sleep reports its whole duration as left, so a caller that resumes with the
    // remainder asks for the same time again.
    if (left != nullptr) *left = *duration;
    return -1;
  }
  return 0;
}

int fakeClose(int fd) {
  current->calls.emplace_back("close");
  ++current->closeCalls;
  return realSysCalls().close(fd);
}

void* fakeMmap(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
  current->calls.emplace_back("mmap");
  ++current->mmapCalls;
  return nextStepFails(current->mmaps) ? MAP_FAILED
                                       : realSysCalls().mmap(address, length, protection, flags, fd, offset);
}

}  // namespace

FakeSysCalls::FakeSysCalls() : calls_(*guardedRealSysCalls()) {
  // Thrown before anything shared changes, so the fake already in place keeps working; the
  // destructor does not run for an object whose constructor threw.
  if (current != nullptr) throw std::logic_error("one FakeSysCalls at a time");
  current = this;
  calls_.open = fakeOpen;
  calls_.fstat = fakeFstat;
  calls_.read = fakeRead;
  calls_.fadvise = fakeFadvise;
  calls_.write = fakeWrite;
  calls_.writev = fakeWritev;
  calls_.poll = fakePoll;
  calls_.select = fakeSelect;
  calls_.nanosleep = fakeNanosleep;
  calls_.close = fakeClose;
  calls_.mmap = fakeMmap;
  // The table installed is this object's own member, so the object must stay where it is while
  // installed.
  setSysCallsForTesting(&calls_);
}

FakeSysCalls::~FakeSysCalls() {
  setSysCallsForTesting(guardedRealSysCalls());
  current = nullptr;
}

::testing::AssertionResult endsByExit(const FakeSysCalls& fake, int status, std::string_view stderrText,
                                      const std::function<void()>& run) {
  if (!kGuardInstalled) return ::testing::AssertionFailure() << "the exit guard is not installed";
  const auto streamText = [&fake](int fd) {
    const auto found = fake.written.find(fd);
    return found == fake.written.end() ? std::string() : found->second;
  };
  try {
    // Only ExitCalled is caught; any other exception passes through to the caller.
    run();
  } catch (const ExitCalled& exit) {
    const std::string err = streamText(STDERR_FILENO);
    const std::string out = streamText(STDOUT_FILENO);
    if (exit.status != status || err != stderrText || !out.empty()) {
      return ::testing::AssertionFailure()
             << "exited with status " << exit.status << " (expected " << status << "), standard error \"" << err
             << "\" (expected \"" << stderrText << "\"), standard output \"" << out << "\" (expected nothing)";
    }
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "returned instead of exiting with status " << status;
}

}  // namespace nubrix::testing
