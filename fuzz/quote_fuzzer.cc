// SPDX-License-Identifier: MIT
// Quoting arbitrary bytes. Invariants: the quoted text is valid UTF-8 between double quotes, holds no
// character that is not printable, and unquotes back to exactly the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "line_buffer.h"
#include "quote.h"
#include "unicode_printable.h"

namespace {

void check(bool condition) {
  if (!condition) abort();
}

// Appends c in the shortest UTF-8 form: U+00E9 becomes C3 A9. It does not check c for surrogates
// or range.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one valid UTF-8 character at text[i], strictly; aborts on anything invalid.
char32_t decodeStrict(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) {
    check(k < text.size());
    return static_cast<std::uint8_t>(text[k]);
  };
  const std::uint8_t lead = byte(i);
  // Length 0 marks a byte that cannot start a character: 0x80 to 0xBF are continuation bytes, 0xC0
  // and 0xC1 could only start overlong forms, and 0xF5 upwards would exceed U+10FFFF.
  std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  check(length != 0);
  // The shift leaves the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3, 0x07 for 4.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const std::uint8_t next = byte(i + k);
    check((next & 0xC0) == 0x80);
    c = (c << 6) | (next & 0x3F);
  }
  // Indexed by length, this rejects overlong forms the lead byte alone does not reveal: E0 80 80
  // decodes to 0, below 0x800.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  check(c >= kSmallest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
  i += length;
  return c;
}

// Reads exactly count digits and leaves i just past them. Eight digits fill the 32-bit value
// without overflow.
std::uint32_t hexDigits(std::string_view text, std::size_t& i, int count) {
  std::uint32_t value = 0;
  for (int k = 0; k < count; ++k, ++i) {
    check(i < text.size());
    const char d = text[i];
    check((d >= '0' && d <= '9') || (d >= 'a' && d <= 'f'));  // lowercase only
    value = value * 16 + static_cast<std::uint32_t>(d <= '9' ? d - '0' : d - 'a' + 10);
  }
  return value;
}

// The inverse of appendQuoted, written independently of it.
std::string unquote(std::string_view quoted) {
  // The size test keeps a lone quote from passing as both the opening and the closing one.
  check(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
  const std::string_view body = quoted.substr(1, quoted.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < body.size();) {
    const char32_t c = decodeStrict(body, i);
    // The outer quotes are already stripped, so a quote met here is unescaped and would have ended
    // the text early.
    check(c != '"');
    if (c != '\\') {
      check(nubrix::isPrintable(c));
      appendUtf8(out, c);
      continue;
    }
    // Fails when the body ends in a lone backslash, which would have escaped the closing quote.
    check(i < body.size());
    const char kind = body[i++];
    switch (kind) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      case 'x':
        out += static_cast<char>(hexDigits(body, i, 2));
        break;
      case 'u':
        appendUtf8(out, hexDigits(body, i, 4));
        break;
      case 'U':
        appendUtf8(out, hexDigits(body, i, 8));
        break;
      default:
        check(false);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  nubrix::LineBuffer quoted;
  nubrix::appendQuoted(quoted, input);
  check(unquote(quoted.view()) == input);
  return 0;
}
