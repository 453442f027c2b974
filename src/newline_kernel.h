// SPDX-License-Identifier: MIT
// Newline kernels: functions that count the newline bytes (0x0A) of a buffer, one per instruction set, all
// giving the same count for the same bytes. countNewlines() starts with the target's baseline kernel, which
// needs no question to the processor, and switches to the best kernel the processor supports once the input
// proves long enough to pay for asking (CPUID traps to the hypervisor on a virtual machine). The table of
// kernels is also what the tests and benchmarks run, so that the choice and what is tested come from one
// list.
#pragma once

#include <cstddef>
#include <span>

// Which kernels this target builds. Each kernel's file and the kernel table test these same macros, so the
// build and the code cannot disagree: every kernel file is compiled everywhere and is empty where its
// instruction set does not exist.
#if defined(__x86_64__) || defined(__i386__)
#define NUBRIX_KERNEL_SSE2 1
#else
#define NUBRIX_KERNEL_SSE2 0
#endif
#if defined(__x86_64__)
#define NUBRIX_KERNEL_SSE2_BASELINE 1  // part of x86-64; asked of the processor on 32-bit x86
#else
#define NUBRIX_KERNEL_SSE2_BASELINE 0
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
// Words of 8 bytes (4 on 32-bit targets) at a time: the baseline of targets whose baseline has no vector
// kernel here, and on 32-bit x86 until SSE2 is asked for. It is built everywhere: below SSE2 on x86-64 and
// NEON on aarch64 it is never chosen, but the tests, the sanitizer builds and the fuzzer run it there too.
#define NUBRIX_KERNEL_SWAR 1

namespace nubrix {

using NewlineKernelFunction = std::size_t (*)(const std::byte* data, std::size_t size);

struct NewlineKernel {
  const char* name;
  NewlineKernelFunction count;
  bool (*supported)();  // whether this processor can run it
  bool baseline;        // every processor of the target runs it: supported() asks nothing
};

// The processor is asked for a better kernel once this many bytes have been counted. Asking costs about
// three CPUID instructions, 8-10 us each on a virtual machine; AVX2 saves about 0.4 us a 32 KiB chunk over
// SSE2, so asking pays after some 50 chunks. Waiting for 64 (2 MiB) means small files never pay, and a
// file that turns out long pays at most about twice the least it could have.
// On 32-bit x86 the question is SSE2 against the word-at-a-time baseline. glibc answers it from what its
// start-up recorded, in about 0.4 us at the first call (the two CPUID instructions of asking the processor
// itself take about 2.5 us), and SSE2 saves 160-290 us a MiB, 5-9 us a chunk: asking pays after 3 KiB (14 KiB
// with CPUID), within the first chunk. It is asked once the first chunk is counted, so that a file that one
// read delivers whole never asks, and every chunk after the first is counted with SSE2.
#if defined(__i386__)
inline constexpr std::size_t kNewlineBytesBeforeAskingTheProcessor = 32768;
#else
inline constexpr std::size_t kNewlineBytesBeforeAskingTheProcessor = std::size_t{64} * 32768;
#endif

// The number of newline bytes in data[0, size), by activeNewlineKernel().
std::size_t countNewlines(const std::byte* data, std::size_t size);

// Every kernel built for this target, best first; the scalar one, which every processor runs, is last.
std::span<const NewlineKernel> newlineKernels();

// The kernel countNewlines() runs now: the first baseline entry of newlineKernels() until
// kNewlineBytesBeforeAskingTheProcessor bytes have been counted, then the first entry the processor supports.
const NewlineKernel& activeNewlineKernel();

// Starts countNewlines() afresh, with the baseline kernel. For tests only.
void resetNewlineKernelsForTesting();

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
#if NUBRIX_KERNEL_SWAR
std::size_t countNewlinesSwar(const std::byte* data, std::size_t size);
#endif

}  // namespace nubrix
