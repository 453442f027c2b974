// SPDX-License-Identifier: MIT
// The input the kernel benchmarks count: shaped like the line counter's buffer, 32 KiB of printable text with
// lines of 1 to 120 bytes, the same bytes in every run and every benchmark.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace nubrix::bench {

inline std::vector<std::byte> textBuffer() {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> lineLength(1, 120);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::vector<std::byte> bytes;
  while (bytes.size() < 32768) {
    for (int i = lineLength(random); i > 0 && bytes.size() < 32767; --i) bytes.push_back(std::byte(letter(random)));
    bytes.push_back(std::byte{'\n'});
  }
  return bytes;
}

}  // namespace nubrix::bench
