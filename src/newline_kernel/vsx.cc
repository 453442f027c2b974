// SPDX-License-Identifier: MIT
#include "newline_kernel.h"

#if NUBRIX_KERNEL_VSX
#include <altivec.h>

#include <cstdint>

namespace nubrix {
namespace {

using Bytes = __vector unsigned char;
using UnalignedBytes [[gnu::aligned(1), gnu::may_alias]] = __vector unsigned char;

// 16 bytes from any address, in one lxvd2x. Its two 8-byte halves arrive swapped on a little-endian
// processor, which the count does not mind; the compiler's unaligned load (vec_xl) would add an xxswapd to
// put them back, a third of the loop's instructions.
Bytes load16(const std::byte* bytes) {
  Bytes vector;
  __asm__("lxvd2x %x0,%y1" : "=wa"(vector) : "Z"(*reinterpret_cast<const UnalignedBytes*>(bytes)));
  return vector;
}

}  // namespace

// The shape of the SSE2 kernel: 16 bytes a compare, a match adding one to its byte lane (a compare yields
// 0xFF, which is subtracted), 128 bytes a step into four accumulators. A lane holds at most 255, so after at
// most 127 steps the lanes are summed by vsum4ubs into 32-bit lanes and those into one.
std::size_t countNewlinesVsx(const std::byte* data, std::size_t size) {
  constexpr std::size_t kStep = std::size_t{8} * 16;
  constexpr std::size_t kMaxStepsPerRound = 127;  // each accumulator takes two compares a step
  const Bytes newline = vec_splats(static_cast<unsigned char>('\n'));
  const Bytes zero = vec_splats(static_cast<unsigned char>(0));
  std::size_t count = 0;
  std::size_t i = 0;
  while (size - i >= kStep) {
    const std::size_t fullSteps = (size - i) / kStep;
    const std::size_t steps = fullSteps < kMaxStepsPerRound ? fullSteps : kMaxStepsPerRound;
    Bytes lanes0 = zero, lanes1 = zero, lanes2 = zero, lanes3 = zero;
    for (const std::size_t end = i + steps * kStep; i < end; i += kStep) {
      const std::byte* block = data + i;
      lanes0 = vec_sub(lanes0, reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 0), newline)));
      lanes1 = vec_sub(lanes1, reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 16), newline)));
      lanes2 = vec_sub(lanes2, reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 32), newline)));
      lanes3 = vec_sub(lanes3, reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 48), newline)));
      lanes0 = vec_sub(lanes0, reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 64), newline)));
      lanes1 = vec_sub(lanes1, reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 80), newline)));
      lanes2 = vec_sub(lanes2, reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 96), newline)));
      lanes3 = vec_sub(lanes3, reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 112), newline)));
    }
    // 16 lanes of at most 254 in each 32-bit sum: it and the sum of all four stay far below 2^31.
    __vector unsigned int sums = vec_sum4s(lanes0, vec_splats(0U));
    sums = vec_sum4s(lanes1, sums);
    sums = vec_sum4s(lanes2, sums);
    sums = vec_sum4s(lanes3, sums);
    const __vector signed int total = vec_sums(reinterpret_cast<__vector signed int>(sums), vec_splats(0));
    count += static_cast<std::uint32_t>(vec_extract(total, 3));
  }
  // Fewer than 128 bytes remain: one 16-byte block at a time, then byte by byte.
  Bytes lanes = zero;
  for (; size - i >= 16; i += 16) {
    lanes = vec_sub(lanes, reinterpret_cast<Bytes>(vec_cmpeq(load16(data + i), newline)));
  }
  const __vector signed int total =
      vec_sums(reinterpret_cast<__vector signed int>(vec_sum4s(lanes, vec_splats(0U))), vec_splats(0));
  count += static_cast<std::uint32_t>(vec_extract(total, 3));
  return count + countNewlinesScalar(data + i, size - i);
}

}  // namespace nubrix
#endif
