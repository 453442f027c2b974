// SPDX-License-Identifier: MIT
#include "line_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace nubrix {
namespace {

TEST(LineBuffer, AppendsDecimalsOfEveryMagnitude) {
  LineBuffer out;
  for (const std::int64_t value : {std::int64_t{0}, std::int64_t{9}, std::int64_t{10}, std::int64_t{-1},
                                   std::int64_t{-7}, std::int64_t{-4096}, INT64_MAX, INT64_MIN}) {
    out.appendDecimal(value);
    out.append(' ');
  }
  EXPECT_EQ(out.view(), "0 9 10 -1 -7 -4096 9223372036854775807 -9223372036854775808 ");
}

TEST(LineBuffer, KeepsEveryByteAcrossGrowth) {
  std::string expected;
  LineBuffer out;
  for (int i = 0; i < 5000; ++i) {
    const char c = static_cast<char>(i % 251);
    out.append(c);
    expected.push_back(c);
  }
  EXPECT_EQ(out.view(), expected);
}

// Storage that runs out on demand: every allocation past `budget` bytes fails.
std::size_t budget = 0;
void* limitedMalloc(std::size_t size) { return size <= budget ? std::malloc(size) : nullptr; }

// `count` copies of `c`, then `tail`. (Appended rather than concatenated: GCC 12 misfires -Warray-bounds on
// the concatenation for several cross targets.)
std::string repeated(std::size_t count, char c, std::string_view tail) {
  std::string text(count, c);
  text.append(tail);
  return text;
}

TEST(LineBuffer, WhenGrowthFailsTheLineIsCutBeforeThePieceThatDidNotFitAndStillEnds) {
  budget = 1024;
  LineBuffer out(limitedMalloc);
  out.append(std::string(1000, 'a'));  // grows to 1024
  out.append(std::string(100, 'b'));   // needs 2048: dropped
  out.append("c");                     // would fit, but the line was cut
  out.appendDecimal(5);
  EXPECT_TRUE(out.cut());
  out.endLine();
  EXPECT_EQ(out.view(), repeated(1000, 'a', "\n"));
  // The inline storage alone: the newline was kept in reserve even when no growth at all succeeds.
  budget = 0;
  LineBuffer full(limitedMalloc);
  full.append(std::string(511, 'x'));
  full.append("y");
  full.endLine();
  EXPECT_EQ(full.view(), repeated(511, 'x', "\n"));
  // The next line starts afresh, once memory is there again.
  budget = 4096;
  full.append("z");
  EXPECT_FALSE(full.cut());
  EXPECT_EQ(full.view(), repeated(511, 'x', "\nz"));
}

// A line after one that took the last byte of the storage has no byte kept for its newline yet: an empty
// line must grow the storage for it, and a piece too large for any storage is refused without asking.
TEST(LineBuffer, AnEmptyLineAfterAFullOneStillEndsAndAHugePieceIsRefused) {
  LineBuffer out;
  out.append(std::string(511, 'x'));
  out.endLine();
  out.endLine();
  EXPECT_EQ(out.view(), repeated(511, 'x', "\n\n"));

  budget = SIZE_MAX;
  LineBuffer huge(limitedMalloc);
  const char byte = 'h';
  // Larger than half the address space: no doubling of the storage reaches it. Never read, only measured.
  huge.append(std::string_view(&byte, SIZE_MAX / 2 + 2));
  EXPECT_TRUE(huge.cut());
  huge.endLine();
  EXPECT_EQ(huge.view(), "\n");
}

// Lines whose pieces end exactly at the end of the storage, inline (512 bytes) or grown (1024, 2048), and one
// byte either side: the newline must land in a block big enough for it. AddressSanitizer sees a newline
// written one past a grown block; one past the inline storage would overwrite the pointer to the data.
TEST(LineBuffer, ANewlineAfterPiecesThatFillTheStorageExactlyStaysInside) {
  const std::vector<std::vector<std::size_t>> pieceSizes = {
      {511}, {512}, {513}, {1023}, {1024}, {1025}, {2048}, {500, 12}, {512, 512}, {1000, 24}, {1024, 1024},
  };
  for (const std::vector<std::size_t>& sizes : pieceSizes) {
    LineBuffer out;
    std::string expected;
    for (const std::size_t size : sizes) {
      const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
      out.append(piece);
      expected += piece;
    }
    out.endLine();
    EXPECT_FALSE(out.cut());
    EXPECT_EQ(out.view(), expected + "\n") << expected.size() << " bytes";
  }
}

// A first line that fills the storage to its last byte, newline included, then a second line with no memory
// left to grow: the second line's piece is dropped and so is its newline, which has no byte kept for it. It
// must not be written past the storage, inline or grown.
TEST(LineBuffer, ALineAfterAFullLineWithNoMemoryLeftStaysInsideTheStorage) {
  for (const std::size_t firstLine : {std::size_t{511}, std::size_t{1023}}) {
    budget = firstLine + 1;
    LineBuffer out(limitedMalloc);
    out.append(std::string(firstLine, 'f'));
    out.endLine();
    budget = 0;
    out.append("second");
    EXPECT_TRUE(out.cut());
    out.endLine();
    EXPECT_EQ(out.view(), repeated(firstLine, 'f', "\n")) << firstLine;
  }
}

}  // namespace
}  // namespace nubrix
