// SPDX-License-Identifier: MIT
// A scriptable stand-in for the kernel. While one exists it is the process's system-call table: the real
// table with open, fstat, read, fadvise, write, writev, poll, select, nanosleep, close, mmap and exit replaced. Each
// replaced call takes the next scripted step for its kind if there is one and otherwise behaves normally: open,
// fstat, read, close and mmap reach the kernel; poll and select report every descriptor asked about ready at
// once, and nanosleep returns at once, so a test never waits; write and writev record the bytes they accept
// without writing them anywhere, except on descriptors listed in `realWrites`.
//
// Exit never ends the test program: it throws ExitCalled, which unwinds back to the test. A test that
// expects an exit checks it with endsByExit(); anywhere else the exception fails the test that met it. This
// holds with no FakeSysCalls in place too: the unit tests' table is the real one with exit replaced, so an
// exit with status 0 cannot end a test program early and pass for a finished run.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sys_calls.h"

namespace nubrix::testing {

struct Step {
  // For write and writev: accept this many bytes (at most what was asked), or fail when negative.
  // For the others: fail when negative; otherwise do the real call.
  ssize_t result;
  int error = 0;  // errno for a failing step
};

inline Step fail(int error) { return {-1, error}; }
inline Step accept(ssize_t bytes) { return {bytes}; }

// Thrown by the fake exit. Deliberately no std::exception, so that no handler for those takes it.
struct ExitCalled {
  int status;
};

class FakeSysCalls final {
 public:
  FakeSysCalls();
  ~FakeSysCalls();
  FakeSysCalls(const FakeSysCalls&) = delete;
  FakeSysCalls& operator=(const FakeSysCalls&) = delete;

  std::deque<Step> opens, fstats, reads, fadvises, writes, polls, selects, sleeps,
      mmaps;  // writes script write and writev alike
  std::set<int> realWrites;

  std::map<int, std::string> written;  // bytes accepted by the fake write and writev, per descriptor
  // Every replaced call by name ("open", "fstat", "read", "fadvise", "write", "writev", "poll", "select",
  // "nanosleep", "close", "mmap"), in the order made, scripted or not: for the tests of what comes first.
  std::vector<std::string> calls;
  std::vector<int> openFlags;          // the flags of each open, in order
  std::vector<std::size_t> readSizes;  // the count each read asked for, in order
  std::vector<int> fadviseAdvice;      // the advice each fadvise gave, in order
  int writeCalls = 0;
  int writevCalls = 0;
  int pollCalls = 0;
  int closeCalls = 0;
  int mmapCalls = 0;
  short lastPollEvents = 0;
  // Each select's descriptor count and the descriptors it was asked about, as readable, writable and failed
  // (each a list of descriptors, empty for a null set), and whether it was given a timeout.
  struct SelectCall {
    int count;
    std::vector<int> readable, writable, failed;
    bool timed;
  };
  std::vector<SelectCall> selectCalls;
  std::vector<long long> sleepNanoseconds;  // the duration each nanosleep asked for, in order

 private:
  SysCalls calls_;
};

// Runs `run`, which must end by the exit call with `status`, having written exactly `stderrText` to standard
// error and nothing to standard output (as `fake` recorded them). Returning, or throwing anything else, fails.
::testing::AssertionResult endsByExit(const FakeSysCalls& fake, int status, std::string_view stderrText,
                                      const std::function<void()>& run);

}  // namespace nubrix::testing
