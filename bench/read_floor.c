// SPDX-License-Identifier: MIT
/* The floor for nubrix -l: open a file, read it to the end in 32 KiB chunks, print one number. */
#include <fcntl.h>
#include <unistd.h>

#include "decimal_line.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  char buffer[32768];
  unsigned long long total = 0;
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) total += (unsigned long long)got;
  if (got < 0) return 1;
  return writeDecimalLine(total);
}
