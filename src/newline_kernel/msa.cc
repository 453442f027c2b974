// SPDX-License-Identifier: MIT
#include "newline_kernel.h"

#if NUBRIX_KERNEL_MSA
#include <msa.h>

#include <cstdint>

// This file alone is compiled with MSA enabled (-mmsa), and its kernel runs only where the processor reports
// MSA. So it defines nothing but the kernel: an inline function of a shared header compiled here could be
// the copy the linker keeps for the whole program, and would carry MSA instructions into code that runs on
// any processor.

namespace nubrix {

// The shape of the SSE2 kernel: 16 bytes a compare (ld.b loads from any address), a match adding one to its
// byte lane (a compare yields 0xFF, which is subtracted), 128 bytes a step into four accumulators. A lane
// holds at most 255, so after at most 127 steps the lanes are widened by pairwise adds into 64-bit totals.
std::size_t countNewlinesMsa(const std::byte* data, std::size_t size) {
  constexpr std::size_t kStep = std::size_t{8} * 16;
  constexpr std::size_t kMaxStepsPerRound = 127;  // each accumulator takes two compares a step
  const v16i8 newline = __msa_fill_b('\n');
  const v16i8 zero = __msa_fill_b(0);
  v2u64 totals = reinterpret_cast<v2u64>(__msa_fill_d(0));
  std::size_t i = 0;
  while (size - i >= kStep) {
    const std::size_t fullSteps = (size - i) / kStep;
    const std::size_t steps = fullSteps < kMaxStepsPerRound ? fullSteps : kMaxStepsPerRound;
    v16i8 lanes0 = zero, lanes1 = zero, lanes2 = zero, lanes3 = zero;
    for (const std::size_t end = i + steps * kStep; i < end; i += kStep) {
      void* block = const_cast<std::byte*>(data + i);  // ld.b takes a non-const pointer; it only reads
      lanes0 = __msa_subv_b(lanes0, __msa_ceq_b(__msa_ld_b(block, 0), newline));
      lanes1 = __msa_subv_b(lanes1, __msa_ceq_b(__msa_ld_b(block, 16), newline));
      lanes2 = __msa_subv_b(lanes2, __msa_ceq_b(__msa_ld_b(block, 32), newline));
      lanes3 = __msa_subv_b(lanes3, __msa_ceq_b(__msa_ld_b(block, 48), newline));
      lanes0 = __msa_subv_b(lanes0, __msa_ceq_b(__msa_ld_b(block, 64), newline));
      lanes1 = __msa_subv_b(lanes1, __msa_ceq_b(__msa_ld_b(block, 80), newline));
      lanes2 = __msa_subv_b(lanes2, __msa_ceq_b(__msa_ld_b(block, 96), newline));
      lanes3 = __msa_subv_b(lanes3, __msa_ceq_b(__msa_ld_b(block, 112), newline));
    }
    // hadd_u adds each odd lane to the even one below it: four lanes of at most 254 each make at most
    // 2032 in a 16-bit lane.
    v8u16 sums = __msa_hadd_u_h(reinterpret_cast<v16u8>(lanes0), reinterpret_cast<v16u8>(lanes0));
    sums += __msa_hadd_u_h(reinterpret_cast<v16u8>(lanes1), reinterpret_cast<v16u8>(lanes1));
    sums += __msa_hadd_u_h(reinterpret_cast<v16u8>(lanes2), reinterpret_cast<v16u8>(lanes2));
    sums += __msa_hadd_u_h(reinterpret_cast<v16u8>(lanes3), reinterpret_cast<v16u8>(lanes3));
    const v4u32 words = __msa_hadd_u_w(sums, sums);
    totals += __msa_hadd_u_d(words, words);
  }
  // Fewer than 128 bytes remain: one 16-byte block at a time, then byte by byte.
  v16i8 lanes = zero;
  for (; size - i >= 16; i += 16) {
    lanes = __msa_subv_b(lanes, __msa_ceq_b(__msa_ld_b(const_cast<std::byte*>(data + i), 0), newline));
  }
  const v8u16 sums = __msa_hadd_u_h(reinterpret_cast<v16u8>(lanes), reinterpret_cast<v16u8>(lanes));
  const v4u32 words = __msa_hadd_u_w(sums, sums);
  totals += __msa_hadd_u_d(words, words);
  const auto count = static_cast<std::size_t>(totals[0] + totals[1]);
  return count + countNewlinesScalar(data + i, size - i);
}

}  // namespace nubrix
#endif
