// SPDX-License-Identifier: MIT
#include "file_error.h"

#include "errno_reason.h"

namespace nubrix {

void appendFileErrorText(LineBuffer& out, const FileError& error) {
  out.append(error.operation);
  out.append(' ');
  out.append(error.path);
  out.append(": ");
  if (error.shortWrite) {
    out.append("short write");
  } else {
    appendErrnoReason(out, error.errnum);
  }
}

}  // namespace nubrix
