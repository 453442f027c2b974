// SPDX-License-Identifier: MIT
// Writing one whole request to a descriptor: partial writes are continued with the rest, interrupted writes are
// repeated, and on a non-blocking descriptor a write that would block waits until the descriptor can take data
// (in poll(), or in select() where the descriptor limit forbids poll(), or sleeping briefly between retries
// where neither can wait). Only a write reports an error; a wait that fails is not one.
#pragma once

#include <cstddef>
#include <span>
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

// The most pieces writeFully() takes in one gathered request.
inline constexpr std::size_t kMaxWritePieces = 16;

// Writes the pieces one after another as one gathered request (writev), continued as above. Nothing is
// copied, so a line of any length needs no memory beyond its pieces. At most kMaxWritePieces pieces.
WriteResult writeFully(int fd, std::span<const std::string_view> pieces);

}  // namespace nubrix
