// SPDX-License-Identifier: MIT
// A program that prints nothing, whatever it is asked, and needs libm (linked statically, it runs alone).
#include <math.h>

int main(int argc, char** argv) {
  (void)argv;
  return cos(argc) > 2;
}
