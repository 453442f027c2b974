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

#if defined(__arm__) || defined(__s390x__) || defined(__mips__) || defined(__riscv)
#include <sys/auxv.h>

/* The kernel's bits, which the C library's headers do not all name. */
enum {
  kArmNeon = 1 << 12,             /* HWCAP_ARM_NEON */
  kS390Vector = 1 << 11,          /* HWCAP_S390_VXRS */
  kMipsMsa = 1 << 1,              /* HWCAP_MIPS_MSA */
  kRiscvVector = 1 << ('V' - 'A') /* COMPAT_HWCAP_ISA_V: one bit per single-letter extension */
};

static int hasHardwareCapability(unsigned long bit) { return (getauxval(AT_HWCAP) & bit) != 0; }
#endif

#if defined(__arm__)
int nubrixCpuHasArmNeon(void) { return hasHardwareCapability(kArmNeon); }
#else
int nubrixCpuHasArmNeon(void) { return 0; }
#endif
#if defined(__s390x__)
int nubrixCpuHasS390Vector(void) { return hasHardwareCapability(kS390Vector); }
#else
int nubrixCpuHasS390Vector(void) { return 0; }
#endif
#if defined(__mips__)
int nubrixCpuHasMipsMsa(void) { return hasHardwareCapability(kMipsMsa); }
#else
int nubrixCpuHasMipsMsa(void) { return 0; }
#endif
#if defined(__riscv)
int nubrixCpuHasRiscvVector(void) { return hasHardwareCapability(kRiscvVector); }
#else
int nubrixCpuHasRiscvVector(void) { return 0; }
#endif
