// SPDX-License-Identifier: MIT
// Printability of Unicode code points as of Unicode 15.0: the ASCII blank and the characters of the general
// categories L, M, N, P and S. Other spaces, format characters, controls, surrogates, private-use and
// unassigned code points are not printable.
#pragma once

namespace nubrix {

bool isPrintable(char32_t codePoint);

}  // namespace nubrix
