// SPDX-License-Identifier: MIT
// InputFile: the file named on the command line, open read-only for the length of a run. It remembers the
// name exactly as given, for error texts, and closes the descriptor when it goes out of scope. Calls that a
// signal interrupts are repeated here, never reported.
#pragma once

#include <cstdint>
#include <span>

#include "byte_source.h"
#include "file_error.h"

namespace nubrix {

class InputFile final {
 public:
  // Opens `name` read-only, relative to the working directory, following symbolic links, with close-on-exec
  // and without creating anything. The name is taken literally: "-" is a file called "-". The file keeps
  // `name` for its error texts, so it must outlive the file.
  static Fallible<InputFile> open(const char* name);

  InputFile(InputFile&& other) noexcept : name_(other.name_), fd_(other.fd_) { other.fd_ = -1; }
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // The size in bytes that the file's metadata records, fetched through the open descriptor.
  Fallible<std::int64_t> size() const;

  // Reads up to buffer.size() bytes from the current position. End of data is zero bytes with
  // ReadStatus::end; an error delivers no bytes.
  ReadResult read(std::span<std::byte> buffer);

  // Tells the kernel that the file will be read from start to end, which doubles its read-ahead window: a
  // file not yet in the page cache is then fetched in larger requests. Advice only: where it cannot be taken
  // (a pipe, a file system that has no read-ahead) nothing changes, and nothing is reported.
  void adviseSequentialReading() const;

 private:
  // A descriptor of -1 stands for no file, as in the value of a failed open.
  InputFile(std::string_view name, int fd) : name_(name), fd_(fd) {}

  std::string_view name_;
  int fd_;
};

static_assert(ByteSource<InputFile>);

}  // namespace nubrix
