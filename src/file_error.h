// FileError: the error value of a failed operation on a file, carrying what its text needs. The text reads
// "<operation> <path>: <reason>", with the path byte for byte as the user gave it: no quoting, no escaping.
#pragma once

#include <string_view>

#include "line_buffer.h"

namespace nubrix {

// A pseudo error number for a write that the kernel accepted with zero bytes and no error.
inline constexpr int kShortWrite = -1;

struct FileError {
  std::string_view operation;  // "open", "stat", "read" or "write"
  std::string_view path;
  int errnum = 0;  // a Linux error number, or kShortWrite
};

void appendFileErrorText(LineBuffer& out, const FileError& error);

}  // namespace nubrix
