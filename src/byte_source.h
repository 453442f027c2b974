// SPDX-License-Identifier: MIT
// ByteSource: anything that can be read from, one chunk at a time. A read fills the start of the buffer it
// is given and says whether more may follow, the data has ended, or an error occurred. Bytes may come together
// with either of the last two outcomes, and a read may deliver nothing while promising more.
#pragma once

#include <concepts>
#include <cstddef>
#include <span>

#include "file_error.h"

namespace nubrix {

enum class ReadStatus { more, end, error };

struct ReadResult {
  std::size_t count;  // bytes placed at the start of the buffer
  ReadStatus status;
  FileError error;  // meaningful when status is ReadStatus::error
};

template <typename Source>
concept ByteSource = requires(Source& source, std::span<std::byte> buffer) {
  { source.read(buffer) } -> std::same_as<ReadResult>;
};

}  // namespace nubrix
