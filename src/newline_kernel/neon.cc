// SPDX-License-Identifier: MIT
#include "newline_kernel.h"

#if NUBRIX_KERNEL_NEON
#include <arm_neon.h>

#include <cstdint>

// On 32-bit arm this file alone is compiled with NEON enabled (-mfpu=neon), and its kernel runs only where the
// processor reports NEON. So it defines nothing but the kernel: an inline function of a shared header
// compiled here could be the copy the linker keeps for the whole program, and would carry NEON
// instructions into code that runs on any processor.

namespace nubrix {
namespace {

// 32 bytes in two vectors. ARMv7 loads them in one instruction only de-interleaved (even bytes in one
// vector, odd ones in the other), which the count does not mind; aarch64 loads a pair of vectors in one.
uint8x16x2_t load32(const std::uint8_t* bytes) {
#if defined(__aarch64__)
  return {{vld1q_u8(bytes), vld1q_u8(bytes + 16)}};
#else
  return vld2q_u8(bytes);
#endif
}

}  // namespace

// The shape of the SSE2 kernel: 16 bytes a compare, a match adding one to its byte lane (a compare yields
// 0xFF, which is subtracted), 128 bytes a step into four accumulators. A lane holds at most 255, so after at
// most 127 steps the lanes are widened by pairwise adds into 64-bit totals.
std::size_t countNewlinesNeon(const std::byte* data, std::size_t size) {
  constexpr std::size_t kStep = std::size_t{8} * 16;
  constexpr std::size_t kMaxStepsPerRound = 127;  // each accumulator takes two compares a step
  const uint8x16_t newline = vdupq_n_u8('\n');
  const uint8x16_t zero = vdupq_n_u8(0);
  uint64x2_t totals = vdupq_n_u64(0);
  std::size_t i = 0;
  while (size - i >= kStep) {
    const std::size_t fullSteps = (size - i) / kStep;
    const std::size_t steps = fullSteps < kMaxStepsPerRound ? fullSteps : kMaxStepsPerRound;
    uint8x16_t lanes0 = zero, lanes1 = zero, lanes2 = zero, lanes3 = zero;
    for (const std::size_t end = i + steps * kStep; i < end; i += kStep) {
      const auto* block = reinterpret_cast<const std::uint8_t*>(data + i);
      const uint8x16x2_t a = load32(block), b = load32(block + 32), c = load32(block + 64), d = load32(block + 96);
      lanes0 = vsubq_u8(lanes0, vceqq_u8(a.val[0], newline));
      lanes1 = vsubq_u8(lanes1, vceqq_u8(a.val[1], newline));
      lanes2 = vsubq_u8(lanes2, vceqq_u8(b.val[0], newline));
      lanes3 = vsubq_u8(lanes3, vceqq_u8(b.val[1], newline));
      lanes0 = vsubq_u8(lanes0, vceqq_u8(c.val[0], newline));
      lanes1 = vsubq_u8(lanes1, vceqq_u8(c.val[1], newline));
      lanes2 = vsubq_u8(lanes2, vceqq_u8(d.val[0], newline));
      lanes3 = vsubq_u8(lanes3, vceqq_u8(d.val[1], newline));
    }
    // Four lanes of at most 254 each make at most 2032 in a 16-bit lane.
    uint16x8_t sums = vpaddlq_u8(lanes0);
    sums = vpadalq_u8(sums, lanes1);
    sums = vpadalq_u8(sums, lanes2);
    sums = vpadalq_u8(sums, lanes3);
    totals = vpadalq_u32(totals, vpaddlq_u16(sums));
  }
  // Fewer than 128 bytes remain: one 16-byte block at a time, then byte by byte.
  uint8x16_t lanes = zero;
  for (; size - i >= 16; i += 16) {
    lanes = vsubq_u8(lanes, vceqq_u8(vld1q_u8(reinterpret_cast<const std::uint8_t*>(data + i)), newline));
  }
  totals = vpadalq_u32(totals, vpaddlq_u16(vpaddlq_u8(lanes)));
  const auto count = static_cast<std::size_t>(vgetq_lane_u64(totals, 0) + vgetq_lane_u64(totals, 1));
  return count + countNewlinesScalar(data + i, size - i);
}

}  // namespace nubrix
#endif
