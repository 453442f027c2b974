// SPDX-License-Identifier: MIT
// Whether this test program runs under qemu-user rather than on a kernel of its own architecture (natively,
// or inside that architecture's kernel under qemu-system). Every qemu-user run of the tests sets
// NUBRIX_QEMU_USER in the emulated program's environment: the cross toolchain's emulator command and
// checks/cpu_model.py pass it with qemu's -E. What qemu-user cannot do, or does its own way, is allowed
// for only where it is set; on a real kernel the tests are strict.
#pragma once

#include <cstdlib>

namespace nubrix::testing {

inline bool underQemuUser() { return std::getenv("NUBRIX_QEMU_USER") != nullptr; }

}  // namespace nubrix::testing
