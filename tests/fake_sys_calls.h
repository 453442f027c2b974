// SPDX-License-Identifier: MIT
// A scriptable stand-in for the kernel. While one exists it is the process's system-call table: the real
// table with open, fstat, read, write, poll, close and exit replaced. Each replaced call takes the next
// scripted step for its kind if there is one and otherwise behaves normally: open, fstat, read, poll and close
// reach the kernel, and write records the bytes it accepts without writing them anywhere, except on
// descriptors listed in `realWrites`. Exit ends the process as the real one does, but first reports on
// standard error any bytes that standard output took, so that a death test expecting a message alone fails
// when a failed run printed something.
#pragma once

#include <sys/types.h>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sys_calls.h"

namespace nubrix::testing {

struct Step {
  // For write: accept this many bytes (at most what was asked), or fail when negative.
  // For the others: fail when negative; otherwise do the real call.
  ssize_t result;
  int error = 0;  // errno for a failing step
};

inline Step fail(int error) { return {-1, error}; }
inline Step accept(ssize_t bytes) { return {bytes}; }

class FakeSysCalls final {
 public:
  FakeSysCalls();
  ~FakeSysCalls();
  FakeSysCalls(const FakeSysCalls&) = delete;
  FakeSysCalls& operator=(const FakeSysCalls&) = delete;

  std::deque<Step> opens, fstats, reads, writes, polls;
  std::set<int> realWrites;

  std::map<int, std::string> written;  // bytes accepted by the fake write, per descriptor
  std::vector<int> openFlags;          // the flags of each open, in order
  int writeCalls = 0;
  int pollCalls = 0;
  int closeCalls = 0;
  short lastPollEvents = 0;

 private:
  SysCalls calls_;
};

}  // namespace nubrix::testing
