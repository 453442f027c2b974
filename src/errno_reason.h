// SPDX-License-Identifier: MIT
// The reason texts for Linux error numbers, in Linux's generic numbering (that of x86-64, i686, arm,
// aarch64, riscv64 and s390x; a build for an architecture that numbers them otherwise fails to compile).
// They are part of the tool's output and are fixed here rather than fetched from the C library, whose
// wording differs between releases.
#pragma once

#include "line_buffer.h"

namespace nubrix {

// Appends the reason for `errnum`: its row of the table, or "errno N" for a number without a text.
void appendErrnoReason(LineBuffer& out, int errnum);

}  // namespace nubrix
