#include <immintrin.h>

#include <algorithm>

#include "newline_count.h"

namespace nubrix {

// As the SSE2 variant, 32 bytes at a time; compiled for AVX2 only in this function, which runs only where the
// processor reports AVX2. Two accumulators keep two compares in flight.
__attribute__((target("avx2"))) std::size_t countNewlinesAvx2(const std::byte* data, std::size_t size) {
  constexpr std::size_t kBlock = 32;
  constexpr std::size_t kMaxPairsPerRound = 255;
  const __m256i newline = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  __m256i totals = zero;
  std::size_t i = 0;
  while (size - i >= 2 * kBlock) {
    const std::size_t pairs = std::min((size - i) / (2 * kBlock), kMaxPairsPerRound);
    __m256i lanesA = zero;
    __m256i lanesB = zero;
    for (std::size_t p = 0; p < pairs; ++p, i += 2 * kBlock) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + kBlock));
      lanesA = _mm256_sub_epi8(lanesA, _mm256_cmpeq_epi8(a, newline));
      lanesB = _mm256_sub_epi8(lanesB, _mm256_cmpeq_epi8(b, newline));
    }
    totals = _mm256_add_epi64(totals, _mm256_sad_epu8(lanesA, zero));
    totals = _mm256_add_epi64(totals, _mm256_sad_epu8(lanesB, zero));
  }
  const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(totals), _mm256_extracti128_si256(totals, 1));
  const std::size_t count = static_cast<std::size_t>(_mm_cvtsi128_si64(halves)) +
                            static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
  // Fewer than 64 bytes remain: the SSE2 loop takes 16-byte blocks and the scalar one the last few bytes.
  return count + countNewlinesSse2(data + i, size - i);
}

}  // namespace nubrix
