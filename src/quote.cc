// SPDX-License-Identifier: MIT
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

// Appends a backslash escape as one piece: the letter, then `digits` hexadecimal digits of `value`.
void appendEscape(LineBuffer& out, char letter, std::uint32_t value, int digits) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  char escape[10] = {'\\', letter};
  std::size_t length = 2;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) escape[length++] = kHexDigits[(value >> shift) & 0xF];
  out.append(std::string_view(escape, length));
}

}  // namespace

// Each character or escape is appended as one piece, so that a line cut for lack of memory ends between two
// of them, never inside one.
void appendQuoted(LineBuffer& out, std::string_view text) {
  out.append('"');
  while (!text.empty()) {
    const DecodedChar decoded = decodeUtf8(text);
    if (decoded.length == 0) {
      appendEscape(out, 'x', static_cast<std::uint8_t>(text[0]), 2);
      text.remove_prefix(1);
      continue;
    }
    const char32_t codePoint = decoded.codePoint;
    if (codePoint == U'"' || codePoint == U'\\') {
      const char escaped[] = {'\\', static_cast<char>(codePoint)};
      out.append(std::string_view(escaped, 2));
    } else if (isPrintable(codePoint)) {
      out.append(std::string_view(text.data(), decoded.length));
    } else if (const char letter = shortEscape(codePoint); letter != 0) {
      appendEscape(out, letter, 0, 0);
    } else if (codePoint < 0x20 || codePoint == 0x7F) {
      appendEscape(out, 'x', codePoint, 2);
    } else if (codePoint < 0x10000) {
      appendEscape(out, 'u', codePoint, 4);
    } else {
      appendEscape(out, 'U', codePoint, 8);
    }
    text.remove_prefix(decoded.length);
  }
  out.append('"');
}

}  // namespace nubrix
