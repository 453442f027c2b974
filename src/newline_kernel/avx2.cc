// SPDX-License-Identifier: MIT
#include "newline_kernel.h"

#if NUBRIX_KERNEL_AVX2
#include <immintrin.h>

#include <algorithm>

namespace nubrix {

// As the SSE2 variant, 32 bytes a compare, so 256 bytes a step. AVX2 is enabled for
// this function alone, which runs only where the processor reports AVX2.
__attribute__((target("avx2"))) std::size_t countNewlinesAvx2(const std::byte* data, std::size_t size) {
  constexpr std::size_t kStep = std::size_t{8} * 32;
  constexpr std::size_t kMaxStepsPerRound = 127;  // each accumulator takes two compares a step
  const __m256i newline = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  __m256i totals = zero;
  std::size_t i = 0;
  while (size - i >= kStep) {
    const std::size_t steps = std::min((size - i) / kStep, kMaxStepsPerRound);
    __m256i lanes0 = zero, lanes1 = zero, lanes2 = zero, lanes3 = zero;
    for (const std::size_t end = i + steps * kStep; i < end; i += kStep) {
      const auto* block = reinterpret_cast<const __m256i*>(data + i);
      lanes0 = _mm256_sub_epi8(lanes0, _mm256_cmpeq_epi8(_mm256_loadu_si256(block + 0), newline));
      lanes1 = _mm256_sub_epi8(lanes1, _mm256_cmpeq_epi8(_mm256_loadu_si256(block + 1), newline));
      lanes2 = _mm256_sub_epi8(lanes2, _mm256_cmpeq_epi8(_mm256_loadu_si256(block + 2), newline));
      lanes3 = _mm256_sub_epi8(lanes3, _mm256_cmpeq_epi8(_mm256_loadu_si256(block + 3), newline));
      lanes0 = _mm256_sub_epi8(lanes0, _mm256_cmpeq_epi8(_mm256_loadu_si256(block + 4), newline));
      lanes1 = _mm256_sub_epi8(lanes1, _mm256_cmpeq_epi8(_mm256_loadu_si256(block + 5), newline));
      lanes2 = _mm256_sub_epi8(lanes2, _mm256_cmpeq_epi8(_mm256_loadu_si256(block + 6), newline));
      lanes3 = _mm256_sub_epi8(lanes3, _mm256_cmpeq_epi8(_mm256_loadu_si256(block + 7), newline));
    }
    totals = _mm256_add_epi64(totals, _mm256_add_epi64(_mm256_sad_epu8(lanes0, zero), _mm256_sad_epu8(lanes1, zero)));
    totals = _mm256_add_epi64(totals, _mm256_add_epi64(_mm256_sad_epu8(lanes2, zero), _mm256_sad_epu8(lanes3, zero)));
  }
  const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(totals), _mm256_extracti128_si256(totals, 1));
  const std::size_t count = static_cast<std::size_t>(_mm_cvtsi128_si64(halves)) +
                            static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
  // Fewer than 256 bytes remain: the SSE2 variant takes them.
  return count + countNewlinesSse2(data + i, size - i);
}

}  // namespace nubrix
#endif
