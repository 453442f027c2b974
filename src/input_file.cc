// SPDX-License-Identifier: MIT
#include "input_file.h"

#include <fcntl.h>

#include <cerrno>

#include "sys_calls.h"

namespace nubrix {

Fallible<InputFile> InputFile::open(const char* name) {
  // O_NOCTTY: naming a terminal device must not make it the process's controlling terminal.
  int fd;
  while ((fd = sys().open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY)) < 0) {
    if (errno != EINTR) return {.value = InputFile(name, -1), .error = FileError{"open", name, errorNumberOf(errno)}};
  }
  return {.value = InputFile(name, fd), .error = std::nullopt};
}

InputFile::~InputFile() {
  // The result is ignored: the file was only read, so a failed close loses nothing.
  if (fd_ >= 0) sys().close(fd_);
}

Fallible<std::int64_t> InputFile::size() const {
  struct stat info = {};
  while (sys().fstat(fd_, &info) < 0) {
    if (errno != EINTR) return {.value = 0, .error = FileError{"stat", name_, errorNumberOf(errno)}};
  }
  return {.value = info.st_size, .error = std::nullopt};
}

void InputFile::adviseSequentialReading() const { sys().fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL); }

ReadResult InputFile::read(std::span<std::byte> buffer) {
  for (;;) {
    const ssize_t got = sys().read(fd_, buffer.data(), buffer.size());
    if (got > 0) return {.count = static_cast<std::size_t>(got), .status = ReadStatus::more, .error = {}};
    if (got == 0) return {.count = 0, .status = ReadStatus::end, .error = {}};
    if (errno != EINTR) {
      return {.count = 0, .status = ReadStatus::error, .error = {"read", name_, errorNumberOf(errno)}};
    }
  }
}

}  // namespace nubrix
