// SPDX-License-Identifier: MIT
/* The least any -c run can cost: no C library at all. _start opens the file named by its first argument,
 * fstats it, writes its size and a newline, and exits, each a raw system call (x86-64 Linux only). */
#include <stddef.h>

static long rawSyscall(long number, long a, long b, long c, long d) {
  long result;
  register long r10 __asm__("r10") = d;
  __asm__ volatile("syscall" : "=a"(result) : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10) : "rcx", "r11", "memory");
  return result;
}

enum {
  kOpenat = 257,
  kFstat = 5,
  kWrite = 1,
  kExitGroup = 231,
  kAtFdcwd = -100,
  kOpenFlags = 02000000 /* O_CLOEXEC */
};

/* Only st_size is read: 48 bytes into the x86-64 struct stat of 144 bytes. */
struct KernelStat {
  unsigned char before[48];
  long size;
  unsigned char after[88];
};

__attribute__((used, noreturn)) static void start(long* stack) {
  const long argc = stack[0];
  char** argv = (char**)(stack + 1);
  long status = 2;
  if (argc >= 2) {
    status = 1;
    const long fd = rawSyscall(kOpenat, kAtFdcwd, (long)argv[1], kOpenFlags, 0);
    struct KernelStat info;
    if (fd >= 0 && rawSyscall(kFstat, fd, (long)&info, 0, 0) == 0) {
      char line[24];
      size_t first = sizeof line;
      unsigned long value = (unsigned long)info.size;
      line[--first] = '\n';
      do {
        line[--first] = (char)('0' + value % 10);
        value /= 10;
      } while (value != 0);
      status = rawSyscall(kWrite, 1, (long)(line + first), (long)(sizeof line - first), 0) < 0;
    }
  }
  rawSyscall(kExitGroup, status, 0, 0, 0);
  __builtin_unreachable();
}

__asm__(".globl _start\n_start:\n  mov %rsp, %rdi\n  and $-16, %rsp\n  call start\n");
