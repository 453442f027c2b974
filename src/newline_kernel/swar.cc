// SPDX-License-Identifier: MIT
#include "newline_kernel.h"

#if NUBRIX_KERNEL_SWAR
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace nubrix {
namespace {

// A target with 64-bit pointers has 64-bit registers; on a 32-bit one each 64-bit operation would take two.
using Word = std::conditional_t<(sizeof(void*) >= sizeof(std::uint64_t)), std::uint64_t, std::uint32_t>;

constexpr Word kEachByte = ~Word{0} / 0xFF;  // 0x01 in every byte
constexpr Word kLow7Bits = kEachByte * 0x7F;
constexpr Word kHighBit = kEachByte * 0x80;
constexpr Word kNewlines = kEachByte * '\n';
constexpr Word kLowByteOfEachPair = ~Word{0} / 0xFFFF * 0xFF;  // 0x00FF in every 16-bit half
constexpr Word kEachPair = ~Word{0} / 0xFFFF;                  // 0x0001 in every 16-bit half

// memcpy is the load that is allowed to read bytes as a word. The word must be aligned: told so, compilers
// make it one load everywhere, where an unaligned one would be a pair of partial loads (mips) or a load per
// byte (riscv64 as Debian tunes it, and processors without unaligned loads).
Word loadAlignedWord(const std::byte* bytes) {
  Word word;
  std::memcpy(&word, __builtin_assume_aligned(bytes, sizeof(Word)), sizeof word);
  return word;
}

// 1 in each byte of the word that is not a newline, 0 in each that is. A byte's low seven bits plus 0x7F
// reach bit 7 exactly when they are not all zero, and never carry into the next byte, so unlike the shorter
// has-zero-byte test no byte's answer depends on its neighbours (nor on the order bytes sit in the word).
// Counting the other bytes rather than the newlines saves a complement: the caller subtracts.
Word notNewlineBytes(Word word) {
  const Word zeroWhereNewline = word ^ kNewlines;
  return ((((zeroWhereNewline & kLow7Bits) + kLow7Bits) | zeroWhereNewline) & kHighBit) >> 7;
}

// The sum of a word's bytes, each at most 255: pairs of bytes into 16-bit halves (at most 510 each), then
// the multiplication gathers every half's sum into the top half, which holds at most 4 x 510.
std::size_t sumOfBytes(Word bytes) {
  const Word pairs = (bytes & kLowByteOfEachPair) + ((bytes >> 8) & kLowByteOfEachPair);
  return static_cast<std::size_t>((pairs * kEachPair) >> (8 * sizeof(Word) - 16));
}

}  // namespace

// Four words a step into two accumulators, each byte of which counts the non-newline bytes seen in its
// position. A byte holds at most 255, so after at most 127 steps (two words each) the bytes are summed.
// Every operation works on the word as a number and the sums add all bytes alike, so the count does not
// depend on byte order.
std::size_t countNewlinesSwar(const std::byte* data, std::size_t size) {
  constexpr std::size_t kStep = 4 * sizeof(Word);
  constexpr std::size_t kMaxStepsPerRound = 127;
  const std::size_t toWordBoundary =
      (sizeof(Word) - reinterpret_cast<std::uintptr_t>(data) % sizeof(Word)) % sizeof(Word);
  const std::size_t head = std::min(size, toWordBoundary);
  const std::size_t headNewlines = countNewlinesScalar(data, head);
  data += head;
  size -= head;
  std::size_t notNewlines = 0;
  std::size_t i = 0;
  while (size - i >= kStep) {
    const std::size_t steps = std::min((size - i) / kStep, kMaxStepsPerRound);
    Word lanes0 = 0, lanes1 = 0;
    for (const std::size_t end = i + steps * kStep; i < end; i += kStep) {
      lanes0 += notNewlineBytes(loadAlignedWord(data + i));
      lanes1 += notNewlineBytes(loadAlignedWord(data + i + sizeof(Word)));
      lanes0 += notNewlineBytes(loadAlignedWord(data + i + 2 * sizeof(Word)));
      lanes1 += notNewlineBytes(loadAlignedWord(data + i + 3 * sizeof(Word)));
    }
    notNewlines += sumOfBytes(lanes0) + sumOfBytes(lanes1);
  }
  // Fewer than four words remain: one word at a time, then byte by byte.
  Word lanes = 0;
  for (; size - i >= sizeof(Word); i += sizeof(Word)) lanes += notNewlineBytes(loadAlignedWord(data + i));
  notNewlines += sumOfBytes(lanes);
  return headNewlines + (i - notNewlines) + countNewlinesScalar(data + i, size - i);
}

}  // namespace nubrix
#endif
