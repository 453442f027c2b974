// SPDX-License-Identifier: MIT
#include "stream_write.h"

#include <cerrno>

#include "sys_calls.h"

namespace nubrix {
namespace {

// Blocks until `fd` can take data (or reports why it cannot); returns 0 or an error number.
int waitUntilWritable(int fd) {
  pollfd request = {.fd = fd, .events = POLLOUT, .revents = 0};
  while (sys().poll(&request, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  // Readiness, an error condition or a hang-up: the next write tells which.
  return 0;
}

}  // namespace

WriteResult writeFully(int fd, std::string_view bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = sys().write(fd, next, left);
    if (written > 0) {
      next += written;
      left -= static_cast<std::size_t>(written);
      continue;
    }
    if (written == 0) return {WriteStatus::shortWrite, 0};
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      if (const int pollError = waitUntilWritable(fd); pollError != 0) return {WriteStatus::failed, pollError};
      continue;
    }
    return {WriteStatus::failed, error};
  }
  return {WriteStatus::complete, 0};
}

}  // namespace nubrix
