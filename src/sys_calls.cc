// SPDX-License-Identifier: MIT
#include "sys_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace nubrix {
namespace {

constexpr SysCalls kRealSysCalls = {
    .open = [](const char* path, int flags) { return ::open(path, flags); },
    .fstat = ::fstat,
    .read = ::read,
    .write = ::write,
    .poll = ::poll,
    .close = ::close,
    .sigaction = ::sigaction,
    .sigprocmask = ::sigprocmask,
    .raise = ::raise,
    .exit = ::_exit,
};

constinit const SysCalls* activeSysCalls = &kRealSysCalls;

}  // namespace

const SysCalls& sys() { return *activeSysCalls; }

const SysCalls& realSysCalls() { return kRealSysCalls; }

void setSysCallsForTesting(const SysCalls* calls) { activeSysCalls = calls != nullptr ? calls : &kRealSysCalls; }

}  // namespace nubrix
