// SPDX-License-Identifier: MIT
/* The floor for nubrix -c: open a file, fstat it, print its size. */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "decimal_line.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return 1;
  const int failed = writeDecimalLine((unsigned long long)info.st_size);
  close(fd);
  return failed;
}
