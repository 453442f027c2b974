// SPDX-License-Identifier: MIT
#include "stream_write.h"

#include <sys/uio.h>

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

// What to do after a write that accepted nothing; continue: nothing to report yet.
enum class AfterRefusal { retry, report };

AfterRefusal afterRefusal(int fd, ssize_t written, WriteResult& result) {
  if (written == 0) {
    result = {WriteStatus::shortWrite, 0};
    return AfterRefusal::report;
  }
  const int error = errno;
  if (error == EINTR) return AfterRefusal::retry;
  if (error == EAGAIN || error == EWOULDBLOCK) {
    if (const int pollError = waitUntilWritable(fd); pollError != 0) {
      result = {WriteStatus::failed, pollError};
      return AfterRefusal::report;
    }
    return AfterRefusal::retry;
  }
  result = {WriteStatus::failed, error};
  return AfterRefusal::report;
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
    if (WriteResult result{}; afterRefusal(fd, written, result) == AfterRefusal::report) return result;
  }
  return {WriteStatus::complete, 0};
}

WriteResult writeFully(int fd, std::span<const std::string_view> pieces) {
  if (pieces.size() > kMaxWritePieces) __builtin_trap();  // a programming error
  iovec vector[kMaxWritePieces];
  std::size_t count = 0;
  for (const std::string_view piece : pieces) {
    if (piece.empty()) continue;
    // writev does not write through the pointer; iovec has one type for reading and writing.
    vector[count++] = {.iov_base = const_cast<char*>(piece.data()), .iov_len = piece.size()};
  }
  // The unwritten pieces are vector[first, count), the first of them possibly begun.
  std::size_t first = 0;
  while (first < count) {
    const ssize_t written = sys().writev(fd, vector + first, static_cast<int>(count - first));
    if (written > 0) {
      auto accepted = static_cast<std::size_t>(written);
      while (first < count && accepted >= vector[first].iov_len) accepted -= vector[first++].iov_len;
      if (first < count) {
        vector[first].iov_base = static_cast<char*>(vector[first].iov_base) + accepted;
        vector[first].iov_len -= accepted;
      }
      continue;
    }
    if (WriteResult result{}; afterRefusal(fd, written, result) == AfterRefusal::report) return result;
  }
  return {WriteStatus::complete, 0};
}

}  // namespace nubrix
