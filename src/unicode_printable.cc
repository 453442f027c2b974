// SPDX-License-Identifier: MIT
#include "unicode_printable.h"

#include "unicode_printable_table.h"

namespace nubrix {

bool isPrintable(char32_t codePoint) {
  if (codePoint == U' ') return true;
  // Binary search for the last range that starts at or below the code point.
  std::size_t low = 0;
  std::size_t high = kPrintableRangeCount;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (kPrintableRanges[middle].first <= codePoint) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low > 0 && codePoint <= kPrintableRanges[low - 1].last;
}

}  // namespace nubrix
