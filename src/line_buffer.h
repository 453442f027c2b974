// SPDX-License-Identifier: MIT
// LineBuffer: one line of output assembled whole, so that it can be handed to a stream as a single write.
// Storage starts inline and grows on the heap. Should growth fail, the line is cut cleanly: the piece that
// did not fit and everything after it up to the line's end are dropped, but the final newline of the first
// line always fits, so that what follows starts on a line of its own (a truncated diagnostic beats none,
// and beats a garbled one). Callers append each escape or character as one piece, so that a cut never
// splits one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nubrix {

class LineBuffer final {
 public:
  using Allocate = void* (*)(std::size_t size);

  // `allocate` obtains storage as malloc does (the storage is released with free); tests pass one that fails.
  explicit LineBuffer(Allocate allocate = nullptr);
  ~LineBuffer();
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  // Appends `text` whole, or nothing if it does not fit; once a piece has not fitted, nothing more is taken
  // until the line ends.
  void append(std::string_view text);
  void append(char c) { append(std::string_view(&c, 1)); }
  // Appends `value` in decimal as one piece: a minus sign if negative, no grouping, no leading zeros.
  void appendDecimal(std::int64_t value);
  // Appends `value` as exactly `digits` (at most 8) lowercase hexadecimal digits, most significant first.
  // Ends the line with a newline, which always fits on the first line, even after a cut; the next piece
  // starts a new line.
  void endLine();

  // Whether a piece of the current line was dropped because the buffer could not grow.
  bool cut() const { return cut_; }

  std::string_view view() const { return {data_, size_}; }

 private:
  bool reserve(std::size_t extra);

  Allocate allocate_;
  char inline_[512];
  char* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = sizeof inline_;  // one byte of it is always kept for endLine()
  bool cut_ = false;
};

}  // namespace nubrix
