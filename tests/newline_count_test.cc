/*
 * Checks the newline counters by comparing each implementation the library offers with the scalar
 * one, which is itself checked first against a small text counted by hand. Inputs are random bytes
 * from fixed seeds, so a failure repeats, and buffers made only of newlines or only of a
 * neighbouring byte value.
 */
#include "newline_count.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace nubrix {
namespace {

std::vector<std::byte> randomBytes(std::size_t size, unsigned seed, int newlinePercent) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::byte> bytes(size);
  // Bytes that miss the percentage are drawn from the full range and can still be newlines, so the
  // real share is slightly higher: 20 percent gives about 20.3. Expected counts therefore come
  // from the scalar counter, not from the percentage.
  for (std::byte& b : bytes) b = std::byte(percent(random) < newlinePercent ? '\n' : byte(random));
  return bytes;
}

TEST(NewlineCount, OfferedImplementationsIncludeTheScalarOneAndTheDispatchedChoice) {
  const auto counters = availableNewlineCounters();
  ASSERT_FALSE(counters.empty());
  EXPECT_STREQ(counters[0].name, "scalar");
  const std::vector<std::byte> bytes = randomBytes(1000, 1, 10);
  EXPECT_EQ(countNewlines(bytes.data(), bytes.size()), countNewlinesScalar(bytes.data(), bytes.size()));
}

TEST(NewlineCount, ScalarCountsEachNewlineByte) {
  // The last two bytes are near misses: 0x0b is one above the newline's 0x0a, and 0x8a is 0x0a
  // with the top bit set. The three newlines follow the a, the carriage return and each other.
  const std::string text = "a\nb\r\n\n\xff\x0b\x8a";
  EXPECT_EQ(countNewlinesScalar(reinterpret_cast<const std::byte*>(text.data()), text.size()), 3u);
  EXPECT_EQ(countNewlinesScalar(nullptr, 0), 0u);
}

// Every length up to 300 at every start offset up to 63 covers the vector loops' heads and tails.
TEST(NewlineCount, EveryImplementationAgreesWithScalarAtEveryLengthAndOffset) {
  // The furthest range starts at offset 63 and runs 300 bytes, ending at 363, inside the 364
  // allocated.
  const std::vector<std::byte> random = randomBytes(300 + 64, 7, 20);
  const std::vector<std::byte> allNewlines(300 + 64, std::byte{'\n'});
  const std::vector<std::byte> noNewlines(300 + 64, std::byte{'\v'});
  for (const NamedNewlineCounter& counter : availableNewlineCounters()) {
    for (const std::vector<std::byte>* bytes : {&random, &allNewlines, &noNewlines}) {
      for (std::size_t offset = 0; offset < 64; ++offset) {
        for (std::size_t length = 0; length <= 300; ++length) {
          const std::byte* start = bytes->data() + offset;
          ASSERT_EQ(counter.count(start, length), countNewlinesScalar(start, length))
              << counter.name << " offset " << offset << " length " << length;
        }
      }
    }
  }
}

// 8-bit lane counters overflow after 255 additions: whole buffers of newlines catch a missed flush.
TEST(NewlineCount, EveryImplementationCountsLargeBuffersExactly) {
  // Three spare bytes let the second count start at offset 3 and still cover 32768 bytes.
  const std::vector<std::byte> allNewlines(32768 + 3, std::byte{'\n'});
  const std::vector<std::byte> random = randomBytes(1 << 20, 11, 50);
  for (const NamedNewlineCounter& counter : availableNewlineCounters()) {
    EXPECT_EQ(counter.count(allNewlines.data(), 32768), 32768u) << counter.name;
    EXPECT_EQ(counter.count(allNewlines.data() + 3, 32768), 32768u) << counter.name;
    EXPECT_EQ(counter.count(random.data(), random.size()), countNewlinesScalar(random.data(), random.size()))
        << counter.name;
  }
}

}  // namespace
}  // namespace nubrix
