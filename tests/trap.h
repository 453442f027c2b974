// SPDX-License-Identifier: MIT
// What a trap (__builtin_trap) looks like from outside the process that took it, for death tests: the
// signal the processor raises for it, SIGILL on x86, SIGTRAP or SIGFPE elsewhere (s390x under qemu-user).
// qemu-user 7.2 delivers no signal for sparc's trap instruction: it prints "Unhandled trap" with the
// registers and exits with status 1, so on sparc under qemu-user that exit, with that message, is the trap.
// A real kernel delivers a signal on sparc too.
#pragma once

#include <sys/wait.h>

#include <csignal>

#include "qemu_user.h"

namespace nubrix::testing {

inline bool endedByATrap(int status) {
#if defined(__sparc__)
  if (underQemuUser() && WIFEXITED(status) && WEXITSTATUS(status) == 1) return true;
#endif
  const int killer = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return killer == SIGILL || killer == SIGTRAP || killer == SIGFPE;
}

// What the process must have written to standard error as it ended: nothing asked for but on sparc under
// qemu-user.
inline const char* trapMessage() {
#if defined(__sparc__)
  if (underQemuUser()) return "Unhandled trap";
#endif
  return "";
}

}  // namespace nubrix::testing
