#include "quote.h"

#include <cstddef>
#include <cstdint>

#include "unicode_printable.h"

namespace nubrix {
namespace {

struct DecodedChar {
  char32_t codePoint;
  std::size_t length;  // 0 when the bytes at the position are not valid UTF-8
};

// Decodes the UTF-8 character that starts `text`. Overlong forms, surrogates and values above U+10FFFF are
// invalid, as is a sequence cut short.
DecodedChar decodeUtf8(std::string_view text) {
  const auto byteAt = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byteAt(0);
  if (lead < 0x80) return {lead, 1};

  std::size_t length = 0;
  char32_t codePoint = 0;
  // The range the second byte must fall in, which excludes overlong forms, surrogates and values above
  // U+10FFFF.
  std::uint8_t secondLow = 0x80;
  std::uint8_t secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    codePoint = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    codePoint = lead & 0x0F;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    codePoint = lead & 0x07;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    return {0, 0};
  }
  if (text.size() < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byteAt(i);
    const std::uint8_t low = i == 1 ? secondLow : 0x80;
    const std::uint8_t high = i == 1 ? secondHigh : 0xBF;
    if (next < low || next > high) return {0, 0};
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return {codePoint, length};
}

// The letter of a one-letter escape such as \n, or 0 if the character has none.
char shortEscape(char32_t codePoint) {
  struct Escape {
    char32_t codePoint;
    char letter;
  };
  static constexpr Escape kEscapes[] = {
      {U'\a', 'a'}, {U'\b', 'b'}, {U'\f', 'f'}, {U'\n', 'n'}, {U'\r', 'r'}, {U'\t', 't'}, {U'\v', 'v'},
  };
  for (const Escape& escape : kEscapes) {
    if (escape.codePoint == codePoint) return escape.letter;
  }
  return 0;
}

}  // namespace

void appendQuoted(LineBuffer& out, std::string_view text) {
  out.append('"');
  while (!text.empty()) {
    const DecodedChar decoded = decodeUtf8(text);
    if (decoded.length == 0) {
      out.append("\\x");
      out.appendHex(static_cast<std::uint8_t>(text[0]), 2);
      text.remove_prefix(1);
      continue;
    }
    const char32_t codePoint = decoded.codePoint;
    if (codePoint == U'"' || codePoint == U'\\') {
      out.append('\\');
      out.append(static_cast<char>(codePoint));
    } else if (isPrintable(codePoint)) {
      out.append(std::string_view(text.data(), decoded.length));
    } else if (const char letter = shortEscape(codePoint); letter != 0) {
      out.append('\\');
      out.append(letter);
    } else if (codePoint < 0x20 || codePoint == 0x7F) {
      out.append("\\x");
      out.appendHex(codePoint, 2);
    } else if (codePoint < 0x10000) {
      out.append("\\u");
      out.appendHex(codePoint, 4);
    } else {
      out.append("\\U");
      out.appendHex(codePoint, 8);
    }
    text.remove_prefix(decoded.length);
  }
  out.append('"');
}

}  // namespace nubrix
