// SPDX-License-Identifier: MIT
#include "stream_write.h"

#include <sys/select.h>
#include <sys/uio.h>
#include <time.h>

#include <cerrno>

#include "sys_calls.h"

namespace nubrix {
namespace {

// How long to wait before writing again when neither poll nor select can wait for the descriptor.
constexpr timespec kPauseBeforeRetry = {.tv_sec = 0, .tv_nsec = 10'000'000};

// Waits until `fd` can take data, or a while, after a write that would have blocked; the next write tells
// what came of it, so a wait never fails a write. poll is the usual way, but it refuses to look at more
// descriptors than the descriptor limit allows, and with the limit at 0 that is even one (EINVAL). select
// is bounded by the process's descriptor table instead, which holds `fd` whatever the limit, so it waits
// then. Where select cannot take `fd` either (FD_SETSIZE or beyond) or fails too, a short sleep stands in:
// the write is retried every few milliseconds rather than at once, so the wait never spins.
void waitUntilWritable(int fd) {
  pollfd request = {.fd = fd, .events = POLLOUT, .revents = 0};
  for (;;) {
    // Readiness, an error condition or a hang-up: the next write tells which.
    if (sys().poll(&request, 1, -1) >= 0) return;
    if (errno != EINTR) break;
  }
  if (fd < FD_SETSIZE) {
    for (;;) {
      fd_set writable;
      FD_ZERO(&writable);
      FD_SET(fd, &writable);
      if (sys().select(fd + 1, nullptr, &writable, nullptr, nullptr) >= 0) return;
      if (errno != EINTR) break;
    }
  }
  sys().nanosleep(&kPauseBeforeRetry, nullptr);  // interrupted or not, the next write tells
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
    waitUntilWritable(fd);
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
