// SPDX-License-Identifier: MIT
// An executable of no library, whose link is to name a loader all the same (PT_INTERP and no DT_NEEDED). It is
// never meant to run: it starts, and stays.
void _start(void) {
  for (;;) {
  }
}
