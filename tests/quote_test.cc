// SPDX-License-Identifier: MIT
#include "quote.h"

#include <gtest/gtest.h>

#include <string>

namespace nubrix {
namespace {

std::string quoted(std::string_view text) {
  LineBuffer out;
  appendQuoted(out, text);
  return std::string(out.view());
}

TEST(Quote, EscapesWhatIsNotPrintable) {
  using std::string_view_literals::operator""sv;
  const std::pair<std::string_view, std::string_view> cases[] = {
      {""sv, R"("")"sv},
      {"yes"sv, R"("yes")"sv},
      {"a b"sv, R"("a b")"sv},
      {"say \"hi\" \\o/"sv, R"("say \"hi\" \\o/")"sv},
      // Controls: the short escapes, then \x for the rest of C0 and for DEL.
      {"\a\b\f\n\r\t\v"sv, R"("\a\b\f\n\r\t\v")"sv},
      {"\0\x01\x1b\x1f\x7f"sv, R"("\x00\x01\x1b\x1f\x7f")"sv},
      // C1 controls, spaces other than the blank, format characters, separators, private use: \u.
      {"\u0080\u009f"sv, R"("\u0080\u009f")"sv},
      {"\u00a0\u2007\u3000"sv, R"("\u00a0\u2007\u3000")"sv},
      {"\u00ad\u200b\u200d\u2066\ufeff"sv, R"("\u00ad\u200b\u200d\u2066\ufeff")"sv},
      {"\u2028\u2029"sv, R"("\u2028\u2029")"sv},
      {"\ue000"sv, R"("\ue000")"sv},
      // Printable letters, marks, numbers, punctuation and symbols stand as they are, astral ones too.
      {"é日本語\u0301\u00bd\u00bf\u20ac\ufffd"sv, "\"é日本語\u0301\u00bd\u00bf\u20ac\ufffd\""sv},
      {"\U0001F600\U00020000\U0001FAE8\U00031350"sv, "\"\U0001F600\U00020000\U0001FAE8\U00031350\""sv},
      // Astral code points that are not printable: \U with eight digits.
      {"\U000E0001\U000F0000\U0010FFFF"sv, R"("\U000e0001\U000f0000\U0010ffff")"sv},
      // Assigned only after Unicode 15.0, so unassigned here.
      {"\u2FFC\u31EF\U0002EBF0\U0001FAE9"sv, R"("\u2ffc\u31ef\U0002ebf0\U0001fae9")"sv},
      {"\u0378\U0001FFFF"sv, R"("\u0378\U0001ffff")"sv},
      // Each byte that is not part of valid UTF-8 is escaped alone, and decoding resumes after it.
      {"\xff\xfe"sv, R"("\xff\xfe")"sv},
      {"\x80z"sv, R"("\x80z")"sv},
      {"\xc0\x80"sv, R"("\xc0\x80")"sv},                  // overlong NUL
      {"\xe0\x80\xaf"sv, R"("\xe0\x80\xaf")"sv},          // overlong '/'
      {"\xed\xa0\x80"sv, R"("\xed\xa0\x80")"sv},          // a surrogate
      {"\xf4\x90\x80\x80"sv, R"("\xf4\x90\x80\x80")"sv},  // above U+10FFFF
      {"\xf5\x80"sv, R"("\xf5\x80")"sv},
      {"\xe2\x82"sv, R"("\xe2\x82")"sv},  // cut short at the end
      {"\xe2\x82z\xe2\x82\xac"sv, "\"\\xe2\\x82z\u20ac\""sv},
      {"\xf0\x9f\x98"sv, R"("\xf0\x9f\x98")"sv},
      // The bounds of each form: the last two-byte and the first three- and four-byte characters decode,
      // overlong four-byte forms and leads from F5 up do not, nor sequences with a bad later byte.
      {"\xdf\xbf"sv, "\"\u07ff\""sv},
      {"\xe0\xa0\x80"sv, "\"\u0800\""sv},
      {"\xf0\x90\x80\x80"sv, "\"\U00010000\""sv},
      {"\xf0\x8f\xbf\xbf"sv, R"("\xf0\x8f\xbf\xbf")"sv},
      {"\xf0\x80\x80\x80"sv, R"("\xf0\x80\x80\x80")"sv},
      {"\xf5\x80\x80\x80"sv, R"("\xf5\x80\x80\x80")"sv},
      {"\xe2\x82\x41"sv, R"("\xe2\x82A")"sv},
      {"\xf0\x9f\x41\x80"sv, R"("\xf0\x9fA\x80")"sv},
      {"\xf0\x9f\x98\x41"sv, R"("\xf0\x9f\x98A")"sv},
      {"\xf0\x9f\x98\xc0"sv, R"("\xf0\x9f\x98\xc0")"sv},
      // C1 is an overlong lead too, and continuation bytes lead nothing, even four of them.
      {"\xc1\x81"sv, R"("\xc1\x81")"sv},
      {"\x80\x81\x82\x83"sv, R"("\x80\x81\x82\x83")"sv},
      // The last code point with a four-digit escape, a noncharacter.
      {"\xef\xbf\xbf"sv, R"("\uffff")"sv},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(quoted(input), expected) << "input bytes: " << ::testing::PrintToString(std::string(input));
  }
}

void* noMemory(std::size_t /*size*/) { return nullptr; }

// Quoted into a line that cannot grow, a long value ends with the last whole escape or character that fits.
TEST(Quote, ACutForLackOfMemoryNeverSplitsAnEscapeOrACharacter) {
  const std::pair<std::string_view, std::string_view> units[] = {
      {"\xff", R"(\xff)"},  {"\"", R"(\")"},         {"\\", R"(\\)"},
      {"\t", R"(\t)"},      {"\u00a0", R"(\u00a0)"}, {"\U000E0001", R"(\U000e0001)"},
      {"\u00e9", "\u00e9"}, {"\u65e5", "\u65e5"},
  };
  for (const auto& [unit, shown] : units) {
    // Blanks in front shift where the cut falls, so that some cut would split a piece in two.
    for (std::size_t pad = 0; pad < 8; ++pad) {
      std::string text(pad, ' ');
      for (int i = 0; i < 1000; ++i) text += unit;
      LineBuffer out(noMemory);
      appendQuoted(out, text);
      ASSERT_TRUE(out.cut()) << shown;
      const std::string_view line = out.view();
      ASSERT_EQ(line.substr(0, 1), "\"") << shown;
      ASSERT_EQ(line.substr(1, pad), std::string(pad, ' ')) << shown;
      const std::string_view body = line.substr(pad + 1);
      EXPECT_EQ(body.size() % shown.size(), 0u) << shown << " after " << pad << " blanks";
      for (std::size_t i = 0; i + shown.size() <= body.size(); i += shown.size()) {
        ASSERT_EQ(body.substr(i, shown.size()), shown) << "at " << i;
      }
    }
  }
}

// The text is a view: a character cut short at its end is not completed by the bytes that follow in memory.
TEST(Quote, StopsAtTheEndOfTheViewInsideACharacter) {
  const std::string euro = "\xe2\x82\xac";
  EXPECT_EQ(quoted(std::string_view(euro.data(), 2)), R"("\xe2\x82")");
  const std::string emoji = "\xf0\x9f\x98\x80";
  EXPECT_EQ(quoted(std::string_view(emoji.data(), 3)), R"("\xf0\x9f\x98")");
}

}  // namespace
}  // namespace nubrix
