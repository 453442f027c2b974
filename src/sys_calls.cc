// SPDX-License-Identifier: MIT
#include "sys_calls.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "start_up.h"

#if NUBRIX_COVERAGE
// gcov writes its counters at exit, which _exit and a fatal signal skip; the coverage build writes them first.
extern "C" void __gcov_dump();  // NOLINT(bugprone-reserved-identifier): gcov's own name
#endif

namespace nubrix {
namespace {

void writeCoverageCounters() {
#if NUBRIX_COVERAGE
  releaseRoomForCoverageCounters();
  __gcov_dump();
#endif
}

constexpr SysCalls kRealSysCalls = {
    // openat itself rather than the C library's open: musl's follows an O_CLOEXEC open with
    // fcntl(F_SETFD) for kernels older than 2.6.23 that ignored the flag, a system call per run for nothing
    // on any kernel this tool runs on. Large-file support is asked for here, as the C library would on
    // 32-bit targets (on 64-bit ones the kernel implies it).
    .open = [](const char* path,
               int flags) { return static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, flags | O_LARGEFILE)); },
    .fstat = ::fstat,
    .read = ::read,
    .fadvise = ::posix_fadvise,
    .write = ::write,
    .writev = ::writev,
    .poll = ::poll,
    .select = ::select,
    .nanosleep = ::nanosleep,
    .close = ::close,
    .mmap = ::mmap,
    .munmap = ::munmap,
    .mprotect = ::mprotect,
    .sigaction = ::sigaction,
    .sigprocmask = ::sigprocmask,
    .raise =
        [](int signal) {
          writeCoverageCounters();
          return ::raise(signal);
        },
    .exit =
        [](int status) {
          writeCoverageCounters();
          ::_exit(status);
        },
};

constinit const SysCalls* activeSysCalls = &kRealSysCalls;

}  // namespace

const SysCalls& sys() { return *activeSysCalls; }

const SysCalls& realSysCalls() { return kRealSysCalls; }

void setSysCallsForTesting(const SysCalls* calls) { activeSysCalls = calls != nullptr ? calls : &kRealSysCalls; }

}  // namespace nubrix
