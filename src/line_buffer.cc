#include "line_buffer.h"

#include <cstdlib>
#include <cstring>

namespace nubrix {

LineBuffer::~LineBuffer() {
  if (data_ != inline_) std::free(data_);
}

bool LineBuffer::reserve(std::size_t extra) {
  if (capacity_ - size_ >= extra) return true;
  std::size_t wanted = capacity_;
  while (wanted - size_ < extra) {
    if (wanted > SIZE_MAX / 2) return false;
    wanted *= 2;
  }
  void* grown = std::malloc(wanted);
  if (grown == nullptr) return false;
  std::memcpy(grown, data_, size_);
  if (data_ != inline_) std::free(data_);
  data_ = static_cast<char*>(grown);
  capacity_ = wanted;
  return true;
}

void LineBuffer::append(std::string_view text) {
  if (text.empty() || !reserve(text.size())) return;
  std::memcpy(data_ + size_, text.data(), text.size());
  size_ += text.size();
}

void LineBuffer::appendDecimal(std::int64_t value) {
  // Work in unsigned arithmetic so that the most negative value has a magnitude too.
  std::uint64_t magnitude = static_cast<std::uint64_t>(value);
  if (value < 0) {
    append('-');
    magnitude = 0 - magnitude;
  }
  char digits[20];
  std::size_t start = sizeof digits;
  do {
    digits[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  append(std::string_view(digits + start, sizeof digits - start));
}

void LineBuffer::appendHex(std::uint32_t value, int digits) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
    append(kHexDigits[(value >> shift) & 0xF]);
  }
}

}  // namespace nubrix
