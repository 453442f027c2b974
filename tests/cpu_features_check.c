// SPDX-License-Identifier: MIT
/* Checks src/cpu_features.c, compiled and linked as the tool is, against the compiler's own question to the
 * processor (__builtin_cpu_supports, in libgcc). Against musl, which keeps no record of the processor, this
 * is the tool's own CPUID and XGETBV path; against glibc, the C library's record. Prints both answers and
 * exits 1 if they differ anywhere. Elsewhere than x86 both features must be absent. */
#include <stdio.h>

#include "cpu_features.h"

static int compare(const char* feature, int tool, int compiler) {
  printf("%s: the tool says %d, the compiler %d\n", feature, tool != 0, compiler != 0);
  return (tool != 0) == (compiler != 0);
}

int main(void) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  const int sse2 = __builtin_cpu_supports("sse2");
  const int avx2 = __builtin_cpu_supports("avx2");
#else
  const int sse2 = 0;
  const int avx2 = 0;
#endif
  const int same = compare("sse2", nubrixCpuHasSse2(), sse2) & compare("avx2", nubrixCpuHasAvx2(), avx2);
  return same ? 0 : 1;
}
