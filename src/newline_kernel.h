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
// NEON: part of the aarch64 baseline. On 32-bit arm with the hard-float ABI (Debian's armhf: ARMv7-A with
// VFPv3-D16) it is optional, built for its own file alone and chosen where the processor reports it.
#if defined(__aarch64__)
#define NUBRIX_KERNEL_NEON 1
#define NUBRIX_KERNEL_NEON_BASELINE 1
#elif defined(__arm__) && defined(__ARM_PCS_VFP) && __ARM_ARCH >= 7 && __ARM_ARCH_PROFILE == 'A'
#define NUBRIX_KERNEL_NEON 1
#define NUBRIX_KERNEL_NEON_BASELINE 0
#else
#define NUBRIX_KERNEL_NEON 0
#define NUBRIX_KERNEL_NEON_BASELINE 0
#endif
// VSX: part of the 64-bit little-endian POWER baseline (POWER8).
#if defined(__powerpc64__) && defined(__VSX__) && defined(_ARCH_PWR8)
#define NUBRIX_KERNEL_VSX 1
#else
#define NUBRIX_KERNEL_VSX 0
#endif
// The z13 vector facility on 64-bit IBM Z, whose Debian baseline (z196) lacks it: built for its own file
// alone and chosen where the processor reports it.
#if defined(__s390x__)
#define NUBRIX_KERNEL_ZVECTOR 1
#else
#define NUBRIX_KERNEL_ZVECTOR 0
#endif
// MSA on 64-bit MIPS (n64, whose FPU registers are 64 bits wide as MSA needs), beyond the MIPS64r2
// baseline: built for its own file alone and chosen where the processor reports it.
#if defined(__mips__) && defined(_ABI64) && _MIPS_SIM == _ABI64
#define NUBRIX_KERNEL_MSA 1
#else
#define NUBRIX_KERNEL_MSA 0
#endif
// RVV 1.0 on riscv64, beyond the RV64GC baseline, chosen where the processor reports it. GCC 12 has no
// vector intrinsics and generates no vector code, so the kernel's loop is written for the assembler.
#if defined(__riscv) && __riscv_xlen == 64
#define NUBRIX_KERNEL_RVV 1
#else
#define NUBRIX_KERNEL_RVV 0
#endif
// Words of 8 bytes (4 on 32-bit targets) at a time: the baseline of targets whose baseline has no vector
// kernel here, and until a vector kernel is asked for where it is optional. It is built everywhere: below
// a baseline vector kernel it is never chosen, but the tests, the sanitizer builds and the fuzzer run it
// there too.
#define NUBRIX_KERNEL_SWAR 1

namespace nubrix {

using NewlineKernelFunction = std::size_t (*)(const std::byte* data, std::size_t size);

struct NewlineKernel {
  const char* name;
  NewlineKernelFunction count;
  bool (*supported)();  // whether this processor can run it
  bool baseline;        // every processor of the target runs it: supported() asks nothing
};

// The processor is asked for a better kernel once more than this many bytes have been counted. The value is
// set near the break-even of what asking costs against what the better kernel saves a byte, the two figures
// bench/switch_point_bench measures (CONTRIBUTING's Benchmarks section gives them), so that small files never
// ask and a file that turns out long pays little more than the least it could have. On 32-bit x86 the
// question is SSE2 against the word-at-a-time baseline, asked of the processor itself: the build links musl,
// which keeps no record of it. There it is asked once a byte beyond the first two chunks (64 KiB) is
// counted, so that a file of exactly two chunks, which ends with an empty read, never asks either.
#if defined(__i386__)
inline constexpr std::size_t kNewlineBytesBeforeAskingTheProcessor = std::size_t{2} * 32768;
#else
inline constexpr std::size_t kNewlineBytesBeforeAskingTheProcessor = std::size_t{64} * 32768;
#endif

// The number of newline bytes in data[0, size), by activeNewlineKernel().
std::size_t countNewlines(const std::byte* data, std::size_t size);

// Every kernel built for this target, best first; the scalar one, which every processor runs, is last.
std::span<const NewlineKernel> newlineKernels();

// The kernel countNewlines() runs now: the first baseline entry of newlineKernels() until more than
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
#if NUBRIX_KERNEL_VSX
std::size_t countNewlinesVsx(const std::byte* data, std::size_t size);
#endif
#if NUBRIX_KERNEL_ZVECTOR
std::size_t countNewlinesZvector(const std::byte* data, std::size_t size);
#endif
#if NUBRIX_KERNEL_MSA
std::size_t countNewlinesMsa(const std::byte* data, std::size_t size);
#endif
#if NUBRIX_KERNEL_RVV
std::size_t countNewlinesRvv(const std::byte* data, std::size_t size);
#endif
#if NUBRIX_KERNEL_SWAR
std::size_t countNewlinesSwar(const std::byte* data, std::size_t size);
#endif

}  // namespace nubrix
