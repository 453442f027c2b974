// LineBuffer: one line of output assembled whole, so that it can be handed to a stream as a single write.
// Storage starts inline and grows on the heap; should memory run out, further text is dropped instead of
// failing the run (a truncated diagnostic beats none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nubrix {

class LineBuffer final {
 public:
  LineBuffer() = default;
  ~LineBuffer();
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  void append(std::string_view text);
  void append(char c) { append(std::string_view(&c, 1)); }
  // Appends `value` in decimal: a minus sign if negative, no grouping, no leading zeros.
  void appendDecimal(std::int64_t value);
  // Appends `value` as exactly `digits` lowercase hexadecimal digits, most significant first.
  void appendHex(std::uint32_t value, int digits);

  std::string_view view() const { return {data_, size_}; }

 private:
  bool reserve(std::size_t extra);

  char inline_[512];
  char* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = sizeof inline_;
};

}  // namespace nubrix
