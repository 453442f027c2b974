// SPDX-License-Identifier: MIT
#include "newline_kernel.h"

#include <gtest/gtest.h>

#include <cstdio>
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

// The kernels this processor can run, best first, found without the code under test: the compiler's own
// processor checks on x86, the architecture's baseline elsewhere.
std::vector<std::string> kernelsThisProcessorRuns() {
  std::vector<std::string> names;
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) names.emplace_back("avx2");
  names.emplace_back("sse2");
#elif defined(__i386__)
  if (__builtin_cpu_supports("sse2")) names.emplace_back("sse2");
#elif defined(__aarch64__)
  names.emplace_back("neon");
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
#else
  return "swar";  // on 32-bit x86 too, where SSE2 has to be asked for
#endif
}

// Counts 32 KiB chunks as the line counter reads them: up to the switch point the baseline kernel counts,
// after it the best the processor supports, and every chunk's count is the same as the scalar kernel's. The
// switch point is 2 MiB, 64 chunks (one chunk on 32-bit x86), written out here rather than read from the code
// under test.
TEST(NewlineKernels, TheBaselineCountsUntilAskingPaysThenTheBestKernelTheProcessorSupports) {
  const std::vector<std::byte> chunk = randomBytes(32768, 3, 10);
  const std::size_t expected = countNewlinesScalar(chunk.data(), chunk.size());
#if defined(__i386__)
  constexpr std::size_t kChunksBefore = 1;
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
  EXPECT_EQ(activeNewlineKernel().name, kernelsThisProcessorRuns().front()) << "at the switch point";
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
