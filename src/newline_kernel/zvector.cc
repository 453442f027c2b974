// SPDX-License-Identifier: MIT
#include "newline_kernel.h"

#if NUBRIX_KERNEL_ZVECTOR
#include <vecintrin.h>

#include <cstdint>

// This file alone is compiled for the z13 and its vector facility (-march=z13 -mzvector), and its kernel runs
// only where the processor reports the facility. So it defines nothing but the kernel: an inline function
// of a shared header compiled here could be the copy the linker keeps for the whole program, and would carry
// z13 instructions into code that runs on any processor.

namespace nubrix {
namespace {

using Bytes = __vector unsigned char;
using UnalignedBytes [[gnu::aligned(1), gnu::may_alias]] = __vector unsigned char;

Bytes load16(const std::byte* bytes) { return *reinterpret_cast<const UnalignedBytes*>(bytes); }

}  // namespace

// The shape of the SSE2 kernel: 16 bytes a compare, a match adding one to its byte lane (a compare yields
// 0xFF, which is subtracted), 128 bytes a step into four accumulators. A lane holds at most 255, so after at
// most 127 steps the lanes are summed by vsumb into 32-bit lanes and vsumg into two 64-bit ones.
std::size_t countNewlinesZvector(const std::byte* data, std::size_t size) {
  constexpr std::size_t kStep = std::size_t{8} * 16;
  constexpr std::size_t kMaxStepsPerRound = 127;  // each accumulator takes two compares a step
  const Bytes newline = vec_splats(static_cast<unsigned char>('\n'));
  const Bytes zero = vec_splats(static_cast<unsigned char>(0));
  const __vector unsigned int noWords = vec_splats(0U);
  __vector unsigned long long totals = vec_splats(0ULL);
  std::size_t i = 0;
  while (size - i >= kStep) {
    const std::size_t fullSteps = (size - i) / kStep;
    const std::size_t steps = fullSteps < kMaxStepsPerRound ? fullSteps : kMaxStepsPerRound;
    Bytes lanes0 = zero, lanes1 = zero, lanes2 = zero, lanes3 = zero;
    for (const std::size_t end = i + steps * kStep; i < end; i += kStep) {
      const std::byte* block = data + i;
      lanes0 -= reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 0), newline));
      lanes1 -= reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 16), newline));
      lanes2 -= reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 32), newline));
      lanes3 -= reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 48), newline));
      lanes0 -= reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 64), newline));
      lanes1 -= reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 80), newline));
      lanes2 -= reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 96), newline));
      lanes3 -= reinterpret_cast<Bytes>(vec_cmpeq(load16(block + 112), newline));
    }
    const __vector unsigned int sums =
        vec_sum4(lanes0, zero) + vec_sum4(lanes1, zero) + vec_sum4(lanes2, zero) + vec_sum4(lanes3, zero);
    totals += vec_sum2(sums, noWords);
  }
  // Fewer than 128 bytes remain: one 16-byte block at a time, then byte by byte.
  Bytes lanes = zero;
  for (; size - i >= 16; i += 16) lanes -= reinterpret_cast<Bytes>(vec_cmpeq(load16(data + i), newline));
  totals += vec_sum2(vec_sum4(lanes, zero), noWords);
  const auto count = static_cast<std::size_t>(vec_extract(totals, 0) + vec_extract(totals, 1));
  return count + countNewlinesScalar(data + i, size - i);
}

}  // namespace nubrix
#endif
