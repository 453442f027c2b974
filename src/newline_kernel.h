// SPDX-License-Identifier: MIT
// Newline kernels: functions that count the newline bytes (0x0A) of a buffer, one per instruction set, all
// giving the same count for the same bytes. countNewlines() runs the best kernel the processor supports,
// chosen on its first call; the table of kernels is also what the tests and benchmarks run, so that the
// choice and what is tested come from one list.
#pragma once

#include <cstddef>
#include <span>

// Which kernels this target builds. Each kernel's file and the kernel table test these same macros, so the
// build and the code cannot disagree: every kernel file is compiled everywhere and is empty where its
// instruction set does not exist.
#if defined(__x86_64__) || defined(__i386__)
#define NUBRIX_KERNEL_SSE2 1  // baseline on x86-64; asked of the processor on 32-bit x86
#else
#define NUBRIX_KERNEL_SSE2 0
#endif
#if defined(__x86_64__)
#define NUBRIX_KERNEL_AVX2 1
#else
#define NUBRIX_KERNEL_AVX2 0
#endif
#if defined(__aarch64__)
#define NUBRIX_KERNEL_NEON 1  // part of the aarch64 baseline
#else
#define NUBRIX_KERNEL_NEON 0
#endif

namespace nubrix {

using NewlineKernelFunction = std::size_t (*)(const std::byte* data, std::size_t size);

struct NewlineKernel {
  const char* name;
  NewlineKernelFunction count;
  bool (*supported)();  // whether this processor can run it
};

// The number of newline bytes in data[0, size), by the kernel dispatchedNewlineKernel() names.
std::size_t countNewlines(const std::byte* data, std::size_t size);

// Every kernel built for this target, best first; the scalar one, which every processor runs, is last.
std::span<const NewlineKernel> newlineKernels();

// The kernel countNewlines() runs: the first entry of newlineKernels() that the processor supports.
const NewlineKernel& dispatchedNewlineKernel();

std::size_t countNewlinesScalar(const std::byte* data, std::size_t size);
#if NUBRIX_KERNEL_SSE2
std::size_t countNewlinesSse2(const std::byte* data, std::size_t size);
#endif
#if NUBRIX_KERNEL_AVX2
std::size_t countNewlinesAvx2(const std::byte* data, std::size_t size);
#endif
#if NUBRIX_KERNEL_NEON
std::size_t countNewlinesNeon(const std::byte* data, std::size_t size);
#endif

}  // namespace nubrix
