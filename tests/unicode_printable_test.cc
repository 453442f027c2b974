// SPDX-License-Identifier: MIT
#include "unicode_printable.h"

#include <gtest/gtest.h>

namespace nubrix {
namespace {

TEST(UnicodePrintable, FollowsTheGeneralCategoriesOfUnicode15) {
  // The plain space must pass although U+00A0, also of category Zs, must not; U+31350 is first
  // assigned in Unicode 15.
  for (const char32_t c : {U' ', U'!', U'~', U'A', U'\u00a1', U'\u0300', U'\u0660', U'\u20ac', U'\u4e00', U'\u9fff',
                           U'\uac00', U'\U0001F600', U'\U00031350', U'\U0003134A', U'\U000E0100'}) {
    EXPECT_TRUE(isPrintable(c)) << std::hex << static_cast<unsigned>(c);
  }
  // U+2EBF0 is unassigned until 15.1, so newer tables fail here. Surrogates and values past
  // U+10FFFF are given as numbers because character literals cannot name them.
  for (const char32_t c :
       {U'\0', U'\t', U'\x7f', U'\u0085', U'\u00a0', U'\u061c', U'\u2000', U'\u202e', U'\ud7ff', U'\ue000', U'\ufffe',
        U'\U0002EBF0', char32_t{0x110000}, char32_t{0xD800}, char32_t{0xFFFFFFFF}}) {
    EXPECT_FALSE(isPrintable(c)) << std::hex << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace nubrix
