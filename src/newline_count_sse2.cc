#include <emmintrin.h>

#include <algorithm>

#include "newline_count.h"

namespace nubrix {

// Compares 16 bytes at a time; each match adds one to its byte lane (a compare yields -1, subtracted). A lane
// holds at most 255, so every 255 blocks the lanes are summed into 64-bit totals with psadbw.
std::size_t countNewlinesSse2(const std::byte* data, std::size_t size) {
  constexpr std::size_t kBlock = 16;
  constexpr std::size_t kMaxBlocksPerRound = 255;
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  __m128i totals = zero;
  std::size_t i = 0;
  while (size - i >= kBlock) {
    const std::size_t blocks = std::min((size - i) / kBlock, kMaxBlocksPerRound);
    __m128i lanes = zero;
    for (std::size_t b = 0; b < blocks; ++b, i += kBlock) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(chunk, newline));
    }
    totals = _mm_add_epi64(totals, _mm_sad_epu8(lanes, zero));
  }
  std::size_t count = static_cast<std::size_t>(_mm_cvtsi128_si64(totals)) +
                      static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(totals, totals)));
  return count + countNewlinesScalar(data + i, size - i);
}

}  // namespace nubrix
