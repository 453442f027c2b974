// SPDX-License-Identifier: MIT
#include "line_buffer.h"

#include <cstdlib>
#include <cstring>

namespace nubrix {

LineBuffer::LineBuffer(Allocate allocate) : allocate_(allocate != nullptr ? allocate : std::malloc) {}

LineBuffer::~LineBuffer() {
  if (data_ != inline_) std::free(data_);
}

// Makes room for `extra` more bytes besides the byte kept for the final newline.
bool LineBuffer::reserve(std::size_t extra) {
  if (capacity_ - size_ > extra) return true;
  std::size_t wanted = capacity_;
  while (wanted - size_ <= extra) {
    if (wanted > SIZE_MAX / 2) return false;
    wanted *= 2;
  }
  void* grown = allocate_(wanted);
  if (grown == nullptr) return false;
  std::memcpy(grown, data_, size_);
  if (data_ != inline_) std::free(data_);
  data_ = static_cast<char*>(grown);
  capacity_ = wanted;
  return true;
}

void LineBuffer::append(std::string_view text) {
  if (cut_ || text.empty()) return;
  if (!reserve(text.size())) {
    cut_ = true;
    return;
  }
  std::memcpy(data_ + size_, text.data(), text.size());
  size_ += text.size();
}

void LineBuffer::endLine() {
  // The byte kept in reserve; a line after a line that was cut may have to grow for its own.
  if (size_ < capacity_ || reserve(0)) data_[size_++] = '\n';
  cut_ = false;
}

void LineBuffer::appendDecimal(std::int64_t value) {
  // Work in unsigned arithmetic so that the most negative value has a magnitude too.
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) magnitude = 0 - magnitude;
  char text[21];  // a sign and up to 20 digits
  std::size_t start = sizeof text;
  do {
    text[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text[--start] = '-';
  append(std::string_view(text + start, sizeof text - start));
}

}  // namespace nubrix
