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

constexpr NewlineKernel kKernels[] = {
#if NUBRIX_KERNEL_AVX2
    {"avx2", countNewlinesAvx2, processorHasAvx2},
#endif
#if NUBRIX_KERNEL_SSE2
    {"sse2", countNewlinesSse2, processorHasSse2},
#endif
#if NUBRIX_KERNEL_NEON
    {"neon", countNewlinesNeon, always},
#endif
    {"scalar", countNewlinesScalar, always},
};

std::size_t chooseAndCount(const std::byte* data, std::size_t size);

// Starts at the chooser, which replaces itself with the best kernel on the first call: the processor is
// asked once, when a count is first needed, and never at start-up.
constinit NewlineKernelFunction activeKernel = chooseAndCount;

std::size_t chooseAndCount(const std::byte* data, std::size_t size) {
  for (const NewlineKernel& kernel : kKernels) {
    if (kernel.supported()) {
      activeKernel = kernel.count;
      break;
    }
  }
  return activeKernel(data, size);
}

}  // namespace

std::size_t countNewlines(const std::byte* data, std::size_t size) { return activeKernel(data, size); }

std::span<const NewlineKernel> newlineKernels() { return kKernels; }

const NewlineKernel& dispatchedNewlineKernel() {
  if (activeKernel == chooseAndCount) countNewlines(nullptr, 0);
  for (const NewlineKernel& kernel : kKernels) {
    if (kernel.count == activeKernel) return kernel;
  }
  __builtin_trap();  // the chooser only ever installs an entry of the table
}

}  // namespace nubrix
