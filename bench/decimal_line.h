// SPDX-License-Identifier: MIT
/* Writes `value` in decimal and a newline to standard output in one write, as nubrix writes a count. */
#pragma once

#include <unistd.h>

static inline int writeDecimalLine(unsigned long long value) {
  char line[24];
  int start = (int)sizeof line;
  line[--start] = '\n';
  do {
    line[--start] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return write(1, line + start, sizeof line - (size_t)start) < 0;
}
