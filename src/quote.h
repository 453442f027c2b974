// SPDX-License-Identifier: MIT
// Quoting of untrusted text for messages: the text in double quotes, with every byte that could confuse a
// terminal or a reader escaped, so that the quoted form is printable UTF-8 and names the input exactly.
#pragma once

#include <string_view>

#include "line_buffer.h"

namespace nubrix {

// Appends `text` quoted:
// - '"' and '\' get a backslash before them; printable characters (see isPrintable) stand as they are;
// - alert, backspace, form feed, newline, carriage return, tab and vertical tab become \a \b \f \n \r \t \v;
// - other bytes below 0x20, 0x7F, and each byte that is not part of valid UTF-8 become \xNN;
// - any other character becomes \uNNNN, or \UNNNNNNNN from U+10000 up (lowercase hexadecimal).
void appendQuoted(LineBuffer& out, std::string_view text);

}  // namespace nubrix
