// A scriptable stand-in for the kernel. While one exists it is the process's system-call table. Each call
// takes the next scripted step for its kind if there is one and otherwise behaves normally: open, fstat, read,
// poll, close, the signal calls and exit reach the kernel, and write records the bytes it accepts without
// writing them anywhere, except on descriptors listed in `realWrites`.
#pragma once

#include <sys/types.h>

#include <deque>
#include <map>
#include <set>
#include <string>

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
  int writeCalls = 0;
  int pollCalls = 0;
  int closeCalls = 0;
  short lastPollEvents = 0;
};

}  // namespace nubrix::testing
