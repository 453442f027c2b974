// SPDX-License-Identifier: MIT
#include "newline_kernel.h"

#include <gtest/gtest.h>

#if defined(__mips__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#include "qemu_user.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace nubrix {

// Test names and failure messages show a kernel by its name.
void PrintTo(const NewlineKernel& kernel, std::ostream* out) { *out << kernel.name; }

namespace {

std::vector<std::byte> randomBytes(std::size_t size, unsigned seed, int newlinePercent) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::byte> bytes(size);
  for (std::byte& b : bytes) b = std::byte(percent(random) < newlinePercent ? '\n' : byte(random));
  return bytes;
}

// Whether the processor executes the instruction in probe rather than trapping: a vector unit that is
// missing, or that the kernel has not enabled, fails the instruction with SIGILL (or on IBM Z, where the
// vector-enablement control turns it into a data exception, possibly with SIGFPE).
sigjmp_buf probeFailed;
void onFailedInstruction(int /*signal*/) { siglongjmp(probeFailed, 1); }

[[maybe_unused]] bool executes(void (*probe)()) {
  struct sigaction action = {};
  struct sigaction previousIll = {};
  struct sigaction previousFpe = {};
  action.sa_handler = onFailedInstruction;
  sigemptyset(&action.sa_mask);
  EXPECT_EQ(sigaction(SIGILL, &action, &previousIll), 0);
  EXPECT_EQ(sigaction(SIGFPE, &action, &previousFpe), 0);
  volatile bool executed = false;
  if (sigsetjmp(probeFailed, 1) == 0) {
    probe();
    executed = true;
  }
  EXPECT_EQ(sigaction(SIGILL, &previousIll, nullptr), 0);
  EXPECT_EQ(sigaction(SIGFPE, &previousFpe, nullptr), 0);
  return executed;
}

// One instruction of each optional vector unit, enabled in the assembler for it alone.
#if defined(__arm__) && defined(__ARM_PCS_VFP)
void neonInstruction() { __asm__ volatile(".fpu neon\n\tvorr d16, d16, d16" ::: "d16"); }
#elif defined(__s390x__)
void zVectorInstruction() { __asm__ volatile(".machine push\n\t.machine z13\n\tvzero %%v16\n\t.machine pop" :::); }
#elif defined(__mips__) && _MIPS_SIM == _ABI64
// Whether the kernel lists MSA among the processor's extensions in /proc/cpuinfo ("ASEs implemented: ...
// msa"), which it reads from the processor's configuration registers, apart from the auxiliary vector.
bool kernelListsMsa() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind("ASEs implemented", 0) == 0 && (line + " ").find(" msa ") != std::string::npos) return true;
  }
  return false;
}
#elif defined(__riscv)
void rvvInstruction() {
  __asm__ volatile(".option push\n\t.option arch, +v\n\tvsetivli zero, 1, e8, m1, ta, ma\n\t.option pop");
}
#endif

// The kernels this processor can run, best first, found without the code under test: the compiler's own
// processor checks on x86, an instruction of the optional vector unit where the target has one, the
// architecture's baseline elsewhere.
std::vector<std::string> kernelsThisProcessorRuns() {
  std::vector<std::string> names;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) names.emplace_back("avx2");
  names.emplace_back("sse2");
#elif defined(__i386__)
  if (__builtin_cpu_supports("sse2")) names.emplace_back("sse2");
#elif defined(__aarch64__)
  names.emplace_back("neon");
#elif defined(__arm__) && defined(__ARM_PCS_VFP)
  if (executes(neonInstruction)) names.emplace_back("neon");  // armhf; armel (soft-float) has no NEON kernel
#elif defined(__powerpc64__)
  names.emplace_back("vsx");  // POWER8 is the baseline
#elif defined(__s390x__)
  if (executes(zVectorInstruction)) names.emplace_back("zvector");
#elif defined(__mips__) && _MIPS_SIM == _ABI64
  // qemu executes MSA instructions on every MIPS model, so no instruction tells. Under qemu-user, whose
  // /proc/cpuinfo is the build machine's, the bit for MSA in the auxiliary vector, read here with the kernel's
  // header, does (the processor-model tests check it per model); on a real kernel, its /proc/cpuinfo.
  if (testing::underQemuUser() ? (getauxval(AT_HWCAP) & HWCAP_MIPS_MSA) != 0 : kernelListsMsa()) {
    names.emplace_back("msa");
  }
#elif defined(__riscv)
  if (executes(rvvInstruction)) names.emplace_back("rvv");
#endif
  names.emplace_back("swar");  // plain integer operations: every processor
  names.emplace_back("scalar");
  return names;
}

// The kernels the table offers that this processor supports: what the tests below run.
std::vector<NewlineKernel> testedKernels() {
  std::vector<NewlineKernel> kernels;
  for (const NewlineKernel& kernel : newlineKernels()) {
    if (kernel.supported()) kernels.push_back(kernel);
  }
  return kernels;
}

TEST(NewlineKernels, TheTestsRunEveryKernelThisProcessorSupports) {
  std::vector<std::string> tested;
  std::string report = "newline kernels tested:";
  for (const NewlineKernel& kernel : testedKernels()) {
    tested.emplace_back(kernel.name);
    report += std::string(" ") + kernel.name;
  }
  report += "; built but not supported by this processor:";
  for (const NewlineKernel& kernel : newlineKernels()) {
    if (!kernel.supported()) report += std::string(" ") + kernel.name;
  }
  std::printf("%s\n", report.c_str());
  EXPECT_EQ(tested, kernelsThisProcessorRuns());
}

// The kernel every processor of the target runs, which counts until asking the processor pays.
std::string baselineKernelOfThisTarget() {
#if defined(__x86_64__)
  return "sse2";
#elif defined(__aarch64__)
  return "neon";
#elif defined(__powerpc64__)
  return "vsx";
#else
  // On 32-bit x86 too, where SSE2 has to be asked for, and wherever the vector unit is optional.
  return "swar";
#endif
}

// Counts 32 KiB chunks as the line counter reads them: up to the switch point the baseline kernel counts,
// after it the best the processor supports, and every chunk's count is the same as the scalar kernel's. The
// switch point is 2 MiB, 64 chunks (two chunks on 32-bit x86), written out here rather than read from the
// code under test. A file of exactly that length is read whole and then ends with an empty read; neither asks
// the processor, and the first byte past the switch point does.
TEST(NewlineKernels, TheBaselineCountsUntilAskingPaysThenTheBestKernelTheProcessorSupports) {
  const std::vector<std::byte> chunk = randomBytes(32768, 3, 10);
  const std::size_t expected = countNewlinesScalar(chunk.data(), chunk.size());
#if defined(__i386__)
  constexpr std::size_t kChunksBefore = 2;
#else
  constexpr std::size_t kChunksBefore = 64;
#endif
  resetNewlineKernelsForTesting();
  EXPECT_EQ(activeNewlineKernel().name, baselineKernelOfThisTarget());
  for (std::size_t i = 0; i + 1 < kChunksBefore; ++i) ASSERT_EQ(countNewlines(chunk.data(), chunk.size()), expected);
  EXPECT_EQ(activeNewlineKernel().name, baselineKernelOfThisTarget()) << "one chunk before the switch point";
  ASSERT_EQ(countNewlines(chunk.data(), chunk.size() - 1), countNewlinesScalar(chunk.data(), chunk.size() - 1));
  EXPECT_EQ(activeNewlineKernel().name, baselineKernelOfThisTarget()) << "one byte before the switch point";
  ASSERT_EQ(countNewlines(chunk.data(), 1), countNewlinesScalar(chunk.data(), 1));
  EXPECT_EQ(activeNewlineKernel().name, baselineKernelOfThisTarget()) << "at the switch point";
  ASSERT_EQ(countNewlines(chunk.data(), 0), 0u);
  EXPECT_EQ(activeNewlineKernel().name, baselineKernelOfThisTarget()) << "after the empty read at the end";
  ASSERT_EQ(countNewlines(chunk.data(), 1), countNewlinesScalar(chunk.data(), 1));
  EXPECT_EQ(activeNewlineKernel().name, kernelsThisProcessorRuns().front()) << "one byte past the switch point";
  for (int i = 0; i < 3; ++i) ASSERT_EQ(countNewlines(chunk.data(), chunk.size()), expected);
  EXPECT_EQ(activeNewlineKernel().name, kernelsThisProcessorRuns().front());
  EXPECT_STREQ(newlineKernels().back().name, "scalar");
}

TEST(NewlineKernels, ScalarCountsEachNewlineByte) {
  const std::string text = "a\nb\r\n\n\xff\x0b\x8a";
  EXPECT_EQ(countNewlinesScalar(reinterpret_cast<const std::byte*>(text.data()), text.size()), 3u);
  EXPECT_EQ(countNewlinesScalar(nullptr, 0), 0u);
}

class EachKernel : public ::testing::TestWithParam<NewlineKernel> {};

// Every length up to 300 at every start offset up to 63 covers the vector loops' heads and tails.
TEST_P(EachKernel, AgreesWithScalarAtEveryLengthAndOffset) {
  const NewlineKernel& kernel = GetParam();
  const std::vector<std::byte> random = randomBytes(300 + 64, 7, 20);
  const std::vector<std::byte> allNewlines(300 + 64, std::byte{'\n'});
  const std::vector<std::byte> noNewlines(300 + 64, std::byte{'\v'});
  for (const std::vector<std::byte>* bytes : {&random, &allNewlines, &noNewlines}) {
    for (std::size_t offset = 0; offset < 64; ++offset) {
      for (std::size_t length = 0; length <= 300; ++length) {
        const std::byte* start = bytes->data() + offset;
        ASSERT_EQ(kernel.count(start, length), countNewlinesScalar(start, length))
            << "offset " << offset << " length " << length;
      }
    }
  }
}

// 8-bit lane counters overflow after 255 additions: whole buffers of newlines catch a missed flush in a
// kernel that counts newlines, whole buffers of other bytes one in a kernel that counts the other bytes.
TEST_P(EachKernel, CountsLargeBuffersExactly) {
  const NewlineKernel& kernel = GetParam();
  const std::vector<std::byte> allNewlines(32768 + 3, std::byte{'\n'});
  const std::vector<std::byte> noNewlines(32768 + 3, std::byte{'\v'});
  const std::vector<std::byte> random = randomBytes(1 << 20, 11, 50);
  const struct {
    const std::vector<std::byte>& bytes;
    std::size_t offset;
    std::size_t expected;
  } cases[] = {{allNewlines, 0, 32768}, {allNewlines, 3, 32768}, {noNewlines, 0, 0}, {noNewlines, 3, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(kernel.count(c.bytes.data() + c.offset, 32768), c.expected)
        << (&c.bytes == &allNewlines ? "all newlines" : "no newlines") << " at offset " << c.offset;
  }
  EXPECT_EQ(kernel.count(random.data(), random.size()), countNewlinesScalar(random.data(), random.size()));
}

INSTANTIATE_TEST_SUITE_P(Supported, EachKernel, ::testing::ValuesIn(testedKernels()),
                         [](const ::testing::TestParamInfo<NewlineKernel>& info) { return info.param.name; });

}  // namespace
}  // namespace nubrix
