// SPDX-License-Identifier: MIT
// The input the kernel benchmarks count: shaped like the line counter's buffer, 32 KiB of printable text with
// lines of 1 to 120 bytes, the same bytes in every run and every benchmark, and placed as the line counter's
// buffer is: at the start of an anonymous mapping of its own, so page-aligned. A heap block is aligned to
// 16 bytes only (a vector's lay 16 bytes off a 32-byte boundary), and there every other 32-byte load of the
// AVX2 kernel straddles two cache lines: a speed the tool never sees.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <vector>

namespace nubrix::bench {

inline constexpr std::size_t kTextBufferSize = 32768;

// Made once and kept for the life of the process.
inline std::span<const std::byte> textBuffer() {
  static const std::span<const std::byte> buffer = [] {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> lineLength(1, 120);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::vector<std::byte> bytes;
    while (bytes.size() < kTextBufferSize) {
      for (int i = lineLength(random); i > 0 && bytes.size() < kTextBufferSize - 1; --i) {
        bytes.push_back(std::byte(letter(random)));
      }
      bytes.push_back(std::byte{'\n'});
    }
    void* const mapped = mmap(nullptr, kTextBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
      std::perror("mmap");
      std::exit(1);
    }
    std::memcpy(mapped, bytes.data(), kTextBufferSize);
    return std::span<const std::byte>(static_cast<const std::byte*>(mapped), kTextBufferSize);
  }();
  return buffer;
}

}  // namespace nubrix::bench
