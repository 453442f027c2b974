// SPDX-License-Identifier: MIT
// The reason for a Linux error number, by x86-64's numbering (see error_number.h for the translation from
// the target's), read from the one table of errors in error_table.h.
#pragma once

#include "error_number.h"
#include "line_buffer.h"

namespace nubrix {

// Appends the reason for `error`: its row of the table, or "errno N" for a number without a text and for a
// number that only the target has.
void appendErrnoReason(LineBuffer& out, ErrorNumber error);

}  // namespace nubrix
