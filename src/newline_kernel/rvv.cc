// SPDX-License-Identifier: MIT
#include "newline_kernel.h"

#if NUBRIX_KERNEL_RVV
#include <cstdint>

namespace nubrix {

// RVV 1.0, as many bytes a pass as the processor's vectors hold: eight vector registers grouped (LMUL=8) make
// 128 bytes a pass where vectors are 128 bits wide, the least RVV 1.0's V extension allows (the Zvl128b
// it implies). vsetvli takes the pass's length, at most what is left, so the last pass is a short one and
// no tail is left over; vcpop.m counts the newlines that vmseq.vx marked. The loop is written for the
// assembler, which knows RVV 1.0 (binutils 2.40): GCC 12 has no vector intrinsics (no <riscv_vector.h>)
// and never allocates a vector register, so no value of the compiler's lives in v0 or v8-v15, and all
// vector registers and vl/vtype are call-clobbered in the psABI. ".option arch, +v" enables the extension
// for these instructions alone; the kernel runs only where the processor reports V.
std::size_t countNewlinesRvv(const std::byte* data, std::size_t size) {
  std::size_t count = 0;
  if (size == 0) return count;
  std::size_t length;
  std::size_t newlines;
  __asm__(
      ".option push\n"
      ".option arch, +v\n"
      "1:\n"
      "vsetvli %[length], %[size], e8, m8, ta, ma\n"
      "vle8.v v8, (%[data])\n"
      "vmseq.vx v0, v8, %[newline]\n"
      "vcpop.m %[newlines], v0\n"
      "add %[count], %[count], %[newlines]\n"
      "add %[data], %[data], %[length]\n"
      "sub %[size], %[size], %[length]\n"
      "bnez %[size], 1b\n"
      ".option pop\n"
      : [count] "+r"(count), [data] "+r"(data), [size] "+r"(size), [length] "=&r"(length), [newlines] "=&r"(newlines)
      : [newline] "r"(std::uintptr_t{'\n'})
      : "memory");  // it reads the bytes
  return count;
}

}  // namespace nubrix
#endif
