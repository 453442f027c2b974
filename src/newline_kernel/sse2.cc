// SPDX-License-Identifier: MIT
#include "newline_kernel.h"

#if NUBRIX_KERNEL_SSE2
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

namespace nubrix {

// Compares 16 bytes at a time; each match adds one to its byte lane (a compare yields -1, which is
// subtracted). A step takes 128 bytes into four accumulators, so that compares overlap. A lane holds at most
// 255, so after at most 127 steps the lanes are summed into 64-bit totals with psadbw.
//
// SSE2 is part of x86-64; 32-bit x86 builds it for this function alone and runs it only where the processor
// reports SSE2.
__attribute__((target("sse2"))) std::size_t countNewlinesSse2(const std::byte* data, std::size_t size) {
  constexpr std::size_t kStep = std::size_t{8} * 16;
  constexpr std::size_t kMaxStepsPerRound = 127;  // each accumulator takes two compares a step
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  __m128i totals = zero;
  std::size_t i = 0;
  while (size - i >= kStep) {
    const std::size_t steps = std::min((size - i) / kStep, kMaxStepsPerRound);
    __m128i lanes0 = zero, lanes1 = zero, lanes2 = zero, lanes3 = zero;
    for (const std::size_t end = i + steps * kStep; i < end; i += kStep) {
      const auto* block = reinterpret_cast<const __m128i*>(data + i);
      lanes0 = _mm_sub_epi8(lanes0, _mm_cmpeq_epi8(_mm_loadu_si128(block + 0), newline));
      lanes1 = _mm_sub_epi8(lanes1, _mm_cmpeq_epi8(_mm_loadu_si128(block + 1), newline));
      lanes2 = _mm_sub_epi8(lanes2, _mm_cmpeq_epi8(_mm_loadu_si128(block + 2), newline));
      lanes3 = _mm_sub_epi8(lanes3, _mm_cmpeq_epi8(_mm_loadu_si128(block + 3), newline));
      lanes0 = _mm_sub_epi8(lanes0, _mm_cmpeq_epi8(_mm_loadu_si128(block + 4), newline));
      lanes1 = _mm_sub_epi8(lanes1, _mm_cmpeq_epi8(_mm_loadu_si128(block + 5), newline));
      lanes2 = _mm_sub_epi8(lanes2, _mm_cmpeq_epi8(_mm_loadu_si128(block + 6), newline));
      lanes3 = _mm_sub_epi8(lanes3, _mm_cmpeq_epi8(_mm_loadu_si128(block + 7), newline));
    }
    totals = _mm_add_epi64(totals, _mm_add_epi64(_mm_sad_epu8(lanes0, zero), _mm_sad_epu8(lanes1, zero)));
    totals = _mm_add_epi64(totals, _mm_add_epi64(_mm_sad_epu8(lanes2, zero), _mm_sad_epu8(lanes3, zero)));
  }
  // Fewer than 128 bytes remain: one 16-byte block at a time, then byte by byte.
  __m128i lanes = zero;
  for (; size - i >= 16; i += 16) {
    lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), newline));
  }
  totals = _mm_add_epi64(totals, _mm_sad_epu8(lanes, zero));
  // Each half is at most the buffer's size, so their sum fits a size_t on 32-bit targets too.
  alignas(16) std::uint64_t halves[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(halves), totals);
  const auto count = static_cast<std::size_t>(halves[0] + halves[1]);
  return count + countNewlinesScalar(data + i, size - i);
}

}  // namespace nubrix
#endif
