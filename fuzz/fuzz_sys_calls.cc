// SPDX-License-Identifier: MIT
#include "fuzz_sys_calls.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sys_calls.h"

namespace nubrix::fuzzing {
namespace {

// The replacements are plain functions with no object argument, so they reach the live
// FuzzSysCalls through this pointer. The constructor sets it and the destructor clears it, so only
// one instance may exist at a time.
FuzzSysCalls* current = nullptr;

int fuzzOpen(const char* path, int /*flags*/) {
  ++current->opens;
  if (std::strcmp(path, kNotesName) != 0) {
    errno = ENOENT;
    return -1;
  }
  // Each open gets its own in-memory file. The write leaves the offset at 13, so it must be
  // rewound or the first read would find the end.
  const int fd = memfd_create("notes", MFD_CLOEXEC);
  if (fd < 0 || write(fd, kNotesContents, sizeof kNotesContents - 1) < 0 || lseek(fd, 0, SEEK_SET) != 0) abort();
  return fd;
}

ssize_t fuzzWrite(int fd, const void* buffer, std::size_t count) {
  current->writes[fd].emplace_back(static_cast<const char*>(buffer), count);
  return static_cast<ssize_t>(count);
}

int fuzzRaise(int /*signal*/) { abort(); }  // nothing here fails with a broken pipe

[[noreturn]] void fuzzExit(int status) { throw ExitRequest{status}; }

}  // namespace

FuzzSysCalls::FuzzSysCalls() : calls_(realSysCalls()) {
  current = this;
  calls_.open = fuzzOpen;
  calls_.write = fuzzWrite;
  calls_.raise = fuzzRaise;
  calls_.exit = fuzzExit;
  // calls_ starts as a copy of the real table, so calls not replaced above still reach the kernel.
  setSysCallsForTesting(&calls_);
}

FuzzSysCalls::~FuzzSysCalls() {
  setSysCallsForTesting(nullptr);
  current = nullptr;
}

}  // namespace nubrix::fuzzing
