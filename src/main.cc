// SPDX-License-Identifier: MIT
// nubrix: prints one count about one file. With -c, its size in bytes as its metadata records it; with -l,
// the number of newline bytes it holds. Exit status: 0 on success, 1 when a file operation fails or no file
// is named, 2 for a command-line error.
#include "command.h"
#include "start_up.h"

int main(int argc, char** argv) {
  nubrix::startUp();
  return nubrix::runCommand(argc, argv);
}
