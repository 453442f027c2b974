// SPDX-License-Identifier: MIT
// The reason texts for Linux error numbers, indexed by x86-64's numbering (see error_number.h for the
// translation from the target's). They are part of the tool's output and are fixed here rather than fetched
// from the C library, whose wording differs between releases.
#pragma once

#include "error_number.h"
#include "line_buffer.h"

namespace nubrix {

// Appends the reason for `error`: its row of the table, or "errno N" for a number without a text and for a
// number that only the target has.
void appendErrnoReason(LineBuffer& out, ErrorNumber error);

}  // namespace nubrix
