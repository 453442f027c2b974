// SPDX-License-Identifier: MIT
// Writing one whole request to a descriptor: partial writes are continued with the rest, interrupted writes are
// repeated, and on a non-blocking descriptor a write that would block waits in poll() until it can take data.
#pragma once

#include <string_view>

namespace nubrix {

enum class WriteStatus {
  complete,    // every byte was accepted
  failed,      // the kernel reported an error, in `errnum`
  shortWrite,  // a write accepted zero bytes without an error; the rest was dropped
};

struct WriteResult {
  WriteStatus status;
  int errnum;  // meaningful when status is WriteStatus::failed
};

WriteResult writeFully(int fd, std::string_view bytes);

}  // namespace nubrix
