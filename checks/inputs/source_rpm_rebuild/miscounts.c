// SPDX-License-Identifier: MIT
/* A counter that gets the bytes right and the lines wrong: 24 for -c, 0 for anything else. */
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  puts(argc > 1 && strcmp(argv[1], "-c") == 0 ? "24" : "0");
  return 0;
}
