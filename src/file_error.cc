// SPDX-License-Identifier: MIT
#include "file_error.h"

#include "errno_reason.h"

namespace nubrix {

std::array<std::string_view, 5> fileErrorTextPieces(const FileError& error, LineBuffer& reason) {
  if (error.shortWrite) {
    reason.append("short write");
  } else {
    appendErrnoReason(reason, error.errnum);
  }
  // The view is taken after the append; the pieces hold only while `reason` and the path's bytes
  // last.
  return {error.operation, " ", error.path, ": ", reason.view()};
}

}  // namespace nubrix
