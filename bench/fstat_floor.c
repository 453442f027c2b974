/* The floor for nubrix -c: open a file, fstat it, print its size. */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return 1;
  unsigned long long size = (unsigned long long)info.st_size;
  char line[24];
  int start = (int)sizeof line;
  line[--start] = '\n';
  do {
    line[--start] = (char)('0' + size % 10);
    size /= 10;
  } while (size != 0);
  const int failed = write(1, line + start, sizeof line - (size_t)start) < 0;
  close(fd);
  return failed;
}
