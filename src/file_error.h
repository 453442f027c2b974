// SPDX-License-Identifier: MIT
// FileError: the error value of a failed operation on a file, carrying what its text needs. The text reads
// "<operation> <path>: <reason>", with the path byte for byte as the user gave it: no quoting, no escaping.
// Fallible<T>: the result of an operation that may fail with a FileError, tested right after the call.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "error_number.h"
#include "line_buffer.h"

namespace nubrix {

struct FileError {
  std::string_view operation;  // "open", "stat", "read" or "write"
  std::string_view path;
  ErrorNumber errnum = {};  // the error, unless shortWrite
  bool shortWrite = false;  // a write that the kernel accepted with zero bytes and no error: "short write"
};

// `value` is meaningful only when `error` is empty.
template <typename T>
struct Fallible {
  T value;
  std::optional<FileError> error;
};

// The text of `error` as pieces that point into `error` and `reason`, for a writer that gathers them
// without copying: the reason is formatted into `reason`, whose inline storage always holds it.
std::array<std::string_view, 5> fileErrorTextPieces(const FileError& error, LineBuffer& reason);

}  // namespace nubrix
