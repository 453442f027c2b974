// SPDX-License-Identifier: MIT
// The operating-system calls the tool makes, reached through one table. Each retry rule (interrupted calls,
// partial and blocked writes) is written once, above this table, and unit tests exercise it by installing a
// fake. Every entry behaves like its libc namesake: -1 (MAP_FAILED for mmap) with errno set on failure. `exit`
// must not return.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <ctime>

// Sizes and times come from the kernel as 64-bit values on every target; a 32-bit off_t would make a file of
// 2 GiB or more fail to open, and a 32-bit time_t would make fstat fail on a file dated after 2038.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");
static_assert(sizeof(time_t) == 8, "build with _TIME_BITS=64");

namespace nubrix {

struct SysCalls {
  int (*open)(const char* path, int flags);
  int (*fstat)(int fd, struct stat* info);
  ssize_t (*read)(int fd, void* buffer, std::size_t count);
  int (*fadvise)(int fd, off_t offset, off_t length, int advice);  // 0, or the error number itself (no errno)
  ssize_t (*write)(int fd, const void* buffer, std::size_t count);
  ssize_t (*writev)(int fd, const struct iovec* pieces, int count);
  int (*poll)(struct pollfd* fds, nfds_t count, int timeoutMs);
  int (*select)(int count, fd_set* readable, fd_set* writable, fd_set* failed, struct timeval* timeout);
  int (*nanosleep)(const struct timespec* duration, struct timespec* left);
  int (*close)(int fd);
  void* (*mmap)(void* address, std::size_t length, int protection, int flags, int fd, off_t offset);
  int (*munmap)(void* address, std::size_t length);
  int (*mprotect)(void* address, std::size_t length, int protection);
  int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* old);
  int (*sigprocmask)(int how, const sigset_t* set, sigset_t* old);
  int (*raise)(int signal);
  void (*exit)(int status);  // ends the process at once, running no clean-up (_exit)
};

// The table in use: the real calls unless a test has installed others.
const SysCalls& sys();

// The table that calls the kernel through libc.
const SysCalls& realSysCalls();

// Installs `calls` for the whole process; nullptr puts the real table back. For tests only.
void setSysCallsForTesting(const SysCalls* calls);

}  // namespace nubrix
