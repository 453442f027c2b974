// SPDX-License-Identifier: MIT
#include "cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>

/* The C library asked the processor at start-up. Asking again would cost a trap to the hypervisor per CPUID
 * on a virtual machine, and __builtin_cpu_supports would add a static constructor that does so at every
 * start. */
#if defined(__x86_64__)
int nubrixCpuHasSse2(void) { return 1; }
#else
int nubrixCpuHasSse2(void) { return CPU_FEATURE_ACTIVE(SSE2); }
#endif
int nubrixCpuHasAvx2(void) { return CPU_FEATURE_ACTIVE(AVX2); }

#else
#include <cpuid.h>

#if defined(__x86_64__)
int nubrixCpuHasSse2(void) { return 1; }
#else
int nubrixCpuHasSse2(void) {
  unsigned eax, ebx, ecx, edx;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & bit_SSE2) != 0;
}
#endif

int nubrixCpuHasAvx2(void) {
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return 0;
  unsigned xcr0Low, xcr0High;
  __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  if ((xcr0Low & 0x6) != 0x6) return 0; /* XMM and YMM state */
  return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_AVX2) != 0;
}

#endif
#else
int nubrixCpuHasSse2(void) { return 0; }
int nubrixCpuHasAvx2(void) { return 0; }
#endif
