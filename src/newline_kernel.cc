// SPDX-License-Identifier: MIT
#include "newline_kernel.h"

#include "cpu_features.h"

namespace nubrix {
namespace {

bool always() { return true; }

#if NUBRIX_KERNEL_SSE2
bool processorHasSse2() { return nubrixCpuHasSse2() != 0; }
#endif
#if NUBRIX_KERNEL_AVX2
bool processorHasAvx2() { return nubrixCpuHasAvx2() != 0; }
#endif
#if NUBRIX_KERNEL_NEON && !NUBRIX_KERNEL_NEON_BASELINE
bool processorHasNeon() { return nubrixCpuHasArmNeon() != 0; }
#endif
#if NUBRIX_KERNEL_ZVECTOR
bool processorHasZvector() { return nubrixCpuHasS390Vector() != 0; }
#endif
#if NUBRIX_KERNEL_MSA
bool processorHasMsa() { return nubrixCpuHasMipsMsa() != 0; }
#endif
#if NUBRIX_KERNEL_RVV
bool processorHasRvv() { return nubrixCpuHasRiscvVector() != 0; }
#endif

constexpr NewlineKernel kKernels[] = {
#if NUBRIX_KERNEL_AVX2
    {"avx2", countNewlinesAvx2, processorHasAvx2, false},
#endif
#if NUBRIX_KERNEL_SSE2
    {"sse2", countNewlinesSse2, processorHasSse2, NUBRIX_KERNEL_SSE2_BASELINE},
#endif
#if NUBRIX_KERNEL_NEON && NUBRIX_KERNEL_NEON_BASELINE
    {"neon", countNewlinesNeon, always, true},
#elif NUBRIX_KERNEL_NEON
    {"neon", countNewlinesNeon, processorHasNeon, false},
#endif
#if NUBRIX_KERNEL_VSX
    {"vsx", countNewlinesVsx, always, true},
#endif
#if NUBRIX_KERNEL_ZVECTOR
    {"zvector", countNewlinesZvector, processorHasZvector, false},
#endif
#if NUBRIX_KERNEL_MSA
    {"msa", countNewlinesMsa, processorHasMsa, false},
#endif
#if NUBRIX_KERNEL_RVV
    {"rvv", countNewlinesRvv, processorHasRvv, false},
#endif
#if NUBRIX_KERNEL_SWAR
    {"swar", countNewlinesSwar, always, true},
#endif
    {"scalar", countNewlinesScalar, always, true},
};

constexpr const NewlineKernel& baselineKernel() {
  for (const NewlineKernel& kernel : kKernels) {
    if (kernel.baseline) return kernel;
  }
  return kKernels[0];  // not reached: the scalar kernel is a baseline one
}

const NewlineKernel& bestSupportedKernel() {
  for (const NewlineKernel& kernel : kKernels) {
    if (kernel.supported()) return kernel;
  }
  return baselineKernel();  // not reached: the scalar kernel is always supported
}

std::size_t countWithBaseline(const std::byte* data, std::size_t size);

// Starts at the baseline kernel, which hands over to the best one (from the next call on) once more than the
// switch point has passed: the processor is asked at most once, and only when a long input makes it pay. A
// file of exactly the switch point's length ends with an empty read, which must not ask either.
constexpr NewlineKernelFunction kFirstKernel = countWithBaseline;
constinit NewlineKernelFunction activeKernel = kFirstKernel;
constinit std::size_t bytesCountedByBaseline = 0;

std::size_t countWithBaseline(const std::byte* data, std::size_t size) {
  bytesCountedByBaseline += size;
  if (bytesCountedByBaseline > kNewlineBytesBeforeAskingTheProcessor) activeKernel = bestSupportedKernel().count;
  return baselineKernel().count(data, size);
}

}  // namespace

std::size_t countNewlines(const std::byte* data, std::size_t size) { return activeKernel(data, size); }

std::span<const NewlineKernel> newlineKernels() { return kKernels; }

const NewlineKernel& activeNewlineKernel() {
  if (activeKernel == kFirstKernel) return baselineKernel();
  for (const NewlineKernel& kernel : kKernels) {
    if (kernel.count == activeKernel) return kernel;
  }
  __builtin_trap();  // only entries of the table are ever installed
}

void resetNewlineKernelsForTesting() {
  activeKernel = kFirstKernel;
  bytesCountedByBaseline = 0;
}

}  // namespace nubrix
