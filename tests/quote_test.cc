// SPDX-License-Identifier: MIT
#include "quote.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "unicode_printable.h"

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

// The well-formed byte sequences of UTF-8, as Unicode tables them: the range each lead byte allows its second
// byte; every later byte is 80..BF. C0, C1 and F5..FF lead nothing.
struct WellFormedLeads {
  std::uint8_t firstLead, lastLead;
  std::uint8_t secondLow, secondHigh;
  std::size_t length;
};
constexpr WellFormedLeads kWellFormedLeads[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3},
    {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
};

std::string bytes(std::initializer_list<unsigned> values) {
  std::string text;
  for (const unsigned value : values) text += static_cast<char>(value);
  return text;
}

std::string hexEscape(char letter, std::uint32_t value, int digits) {
  char hex[8];
  const std::size_t length = std::to_chars(hex, hex + sizeof hex, value, 16).ptr - hex;
  return std::string{'\\', letter} + std::string(digits - length, '0') + std::string(hex, length);
}

// What a well-formed sequence quotes as: the bytes themselves where its character is printable (printability is
// unicode_printable's to decide, and tested there), else the escape of its code point.
std::string quotedWellFormed(const std::string& sequence) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(sequence[i]); };
  std::uint32_t codePoint = at(0) & (0x7Fu >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) codePoint = (codePoint << 6) | (at(i) & 0x3Fu);
  if (isPrintable(codePoint)) return sequence;
  return codePoint < 0x10000 ? hexEscape('u', codePoint, 4) : hexEscape('U', codePoint, 8);
}

// What an ill-formed sequence quotes as: none of its bytes starts a character that the bytes after it complete,
// so each is \xNN on its own.
std::string quotedByteByByte(const std::string& sequence) {
  std::string escaped;
  for (const char byte : sequence) escaped += hexEscape('x', static_cast<std::uint8_t>(byte), 2);
  return escaped;
}

// For every lead byte, the lowest and highest second byte it allows (with the lowest and the highest later
// bytes: the first and last character of its range) and the second bytes just outside them; for three- and
// four-byte leads also each later byte just outside 80..BF. A 'z' after each shows where decoding resumes.
// Only the bytes that belong to no well-formed sequence are escaped, each on its own.
TEST(Quote, WalksTheWellFormedUtf8Table) {
  struct Case {
    std::string input;
    std::string shown;
  };
  std::vector<Case> cases;
  const auto wellFormed = [&](const std::string& s) { cases.push_back({s, quotedWellFormed(s)}); };
  const auto illFormed = [&](const std::string& s) { cases.push_back({s, quotedByteByByte(s)}); };
  for (const WellFormedLeads& row : kWellFormedLeads) {
    for (unsigned lead = row.firstLead; lead <= row.lastLead; ++lead) {
      const std::string lowTail(row.length - 2, '\x80');
      const std::string highTail(row.length - 2, '\xBF');
      wellFormed(bytes({lead, row.secondLow}) + lowTail);
      wellFormed(bytes({lead, row.secondHigh}) + highTail);
      illFormed(bytes({lead, row.secondLow - 1u}) + lowTail);
      illFormed(bytes({lead, row.secondHigh + 1u}) + highTail);
      illFormed(bytes({lead}));  // followed by the 'z', which continues nothing
      // A lead that another lead cuts short is escaped alone; the character that follows is decoded afresh.
      const std::string next = bytes({lead, row.secondLow}) + lowTail;
      cases.push_back({bytes({lead}) + next, quotedByteByByte(bytes({lead})) + quotedWellFormed(next)});
      for (std::size_t later = 2; later < row.length; ++later) {
        for (const char outside : {'\x7F', '\xC0'}) {
          std::string sequence = bytes({lead, row.secondLow}) + lowTail;
          sequence[later] = outside;
          illFormed(sequence);
        }
      }
    }
  }
  // Bytes that lead nothing: the overlong two-byte leads, the leads beyond U+10FFFF, and continuation bytes.
  for (const unsigned lead : {0xC0u, 0xC1u, 0xF5u, 0xF7u, 0xF8u, 0xFBu, 0xFCu, 0xFDu, 0xFEu, 0xFFu, 0x80u, 0xBFu}) {
    illFormed(bytes({lead, 0x80}));
    illFormed(bytes({lead, 0xBF, 0xBF, 0xBF}));
  }
  for (const Case& c : cases) {
    const std::string input = c.input + 'z';
    EXPECT_EQ(quoted(std::string_view(input)), '"' + c.shown + "z\"")
        << "input bytes: " << ::testing::PrintToString(c.input);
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
