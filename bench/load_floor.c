// SPDX-License-Identifier: MIT
/* A second floor for nubrix -l: the read loop of read_floor.c, plus one load of every byte it reads (the
 * words are OR-ed together). No count can be made for less, so the gap between the two floors is what the
 * memory hierarchy charges for looking at data the kernel has just copied. */
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  _Alignas(64) unsigned char buffer[32768];
  uint64_t seen = 0;
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    uint64_t words[4] = {0, 0, 0, 0};
    size_t i = 0;
    for (; i + 32 <= (size_t)got; i += 32) {
      uint64_t w[4];
      memcpy(w, buffer + i, sizeof w);
      words[0] |= w[0], words[1] |= w[1], words[2] |= w[2], words[3] |= w[3];
    }
    for (; i < (size_t)got; ++i) seen |= buffer[i];
    seen |= words[0] | words[1] | words[2] | words[3];
  }
  if (got < 0) return 1;
  const char line[2] = {(char)('0' + (seen & 7)), '\n'};
  return write(1, line, sizeof line) < 0;
}
