#include "line_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace nubrix {
namespace {

TEST(LineBuffer, AppendsDecimalsOfEveryMagnitude) {
  LineBuffer out;
  for (const std::int64_t value : {std::int64_t{0}, std::int64_t{9}, std::int64_t{10}, INT64_MAX, INT64_MIN}) {
    out.appendDecimal(value);
    out.append(' ');
  }
  EXPECT_EQ(out.view(), "0 9 10 9223372036854775807 -9223372036854775808 ");
}

TEST(LineBuffer, AppendsHexWithExactlyTheDigitsAsked) {
  LineBuffer out;
  out.appendHex(0x7f, 2);
  out.append(' ');
  out.appendHex(0x200b, 4);
  out.append(' ');
  out.appendHex(0x10ffff, 8);
  EXPECT_EQ(out.view(), "7f 200b 0010ffff");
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

}  // namespace
}  // namespace nubrix
