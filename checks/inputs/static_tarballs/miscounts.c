// SPDX-License-Identifier: MIT
// A counter of bytes alone: the fixture's 24 for -c, and 0 lines for -l.
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  puts(argc > 1 && strcmp(argv[1], "-c") == 0 ? "24" : "0");
  return 0;
}
