// SPDX-License-Identifier: MIT
// The kernel as the command-line fuzzer sees it: one readable file called "notes", nothing else on disk,
// streams that take every byte, and an exit that unwinds back to the fuzzer instead of ending the process.
// It is the real system-call table with open, write, raise and exit replaced.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sys_calls.h"

namespace nubrix::fuzzing {

inline constexpr char kNotesName[] = "notes";
inline constexpr char kNotesContents[] = "one\ntwo\nthree";  // 13 bytes, 2 newlines

// Thrown by the fake exit; carries the status the run ended with.
struct ExitRequest {
  int status;
};

class FuzzSysCalls final {
 public:
  FuzzSysCalls();
  ~FuzzSysCalls();
  FuzzSysCalls(const FuzzSysCalls&) = delete;
  FuzzSysCalls& operator=(const FuzzSysCalls&) = delete;

  std::map<int, std::vector<std::string>> writes;  // each write request, per descriptor
  int opens = 0;

 private:
  SysCalls calls_;
};

}  // namespace nubrix::fuzzing
