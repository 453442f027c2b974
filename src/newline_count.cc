#include "newline_count.h"

#if defined(__x86_64__)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define NUBRIX_HAVE_GLIBC_CPU_FEATURES 1
#else
#include <cpuid.h>
#endif
#endif

namespace nubrix {
namespace {

#if defined(__x86_64__)
constexpr NamedNewlineCounter kScalar = {"scalar", countNewlinesScalar};
constexpr NamedNewlineCounter kSse2 = {"sse2", countNewlinesSse2};
constexpr NamedNewlineCounter kAvx2 = {"avx2", countNewlinesAvx2};

// Whether AVX2 is there and the kernel saves its registers. The C library has asked the processor already,
// at start-up; asking again costs a trap to the hypervisor per CPUID on a virtual machine, which is why this
// avoids __builtin_cpu_supports (whose run-time support also adds a static constructor).
bool processorHasAvx2() {
#if defined(NUBRIX_HAVE_GLIBC_CPU_FEATURES)
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
  unsigned xcr0Low, xcr0High;
  __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  if ((xcr0Low & 0x6) != 0x6) return false;  // XMM and YMM state
  return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_AVX2) != 0;
#endif
}

NewlineCounter bestCounter() { return processorHasAvx2() ? countNewlinesAvx2 : countNewlinesSse2; }
#else
constexpr NamedNewlineCounter kScalar = {"scalar", countNewlinesScalar};

NewlineCounter bestCounter() { return countNewlinesScalar; }
#endif

std::size_t chooseAndCount(const std::byte* data, std::size_t size);

// Starts at the chooser, which replaces itself with the best implementation on the first call: the choice
// is made once, when it is first needed, and costs nothing at start-up.
constinit NewlineCounter selectedCounter = chooseAndCount;

std::size_t chooseAndCount(const std::byte* data, std::size_t size) {
  selectedCounter = bestCounter();
  return selectedCounter(data, size);
}

}  // namespace

std::size_t countNewlines(const std::byte* data, std::size_t size) { return selectedCounter(data, size); }

std::span<const NamedNewlineCounter> availableNewlineCounters() {
#if defined(__x86_64__)
  static constexpr NamedNewlineCounter kWithAvx2[] = {kScalar, kSse2, kAvx2};
  static constexpr NamedNewlineCounter kWithoutAvx2[] = {kScalar, kSse2};
  if (processorHasAvx2()) return kWithAvx2;
  return kWithoutAvx2;
#else
  static constexpr NamedNewlineCounter kOnly[] = {kScalar};
  return kOnly;
#endif
}

}  // namespace nubrix
