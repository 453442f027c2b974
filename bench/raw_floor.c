// SPDX-License-Identifier: MIT
/* The least any -c run can cost: no C library at all. _start opens the file named by its first argument,
 * fstats it, writes its size and a newline, and exits, each a raw system call: openat, fstat, write and
 * exit_group through syscall on x86-64 Linux; open, fstat64, write and exit_group through int $0x80 on i686
 * (the calls a 32-bit program makes for a file of any size). */
#include <stddef.h>

#if defined(__x86_64__)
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
  long long size;
  unsigned char after[88];
};

static long openFile(const char* path) { return rawSyscall(kOpenat, kAtFdcwd, (long)path, kOpenFlags, 0); }
#elif defined(__i386__)
static long rawSyscall(long number, long a, long b, long c, long d) {
  long result;
  __asm__ volatile("int $0x80" : "=a"(result) : "a"(number), "b"(a), "c"(b), "d"(c), "S"(d) : "memory");
  return result;
}

enum {
  kOpen = 5,
  kFstat = 197, /* fstat64 */
  kWrite = 4,
  kExitGroup = 252,
  kOpenFlags = 02000000 | 0100000 /* O_CLOEXEC | O_LARGEFILE */
};

/* Only st_size is read: 44 bytes into the i386 struct stat64 of 96 bytes. */
struct KernelStat {
  unsigned char before[44];
  long long size;
  unsigned char after[44];
};

static long openFile(const char* path) { return rawSyscall(kOpen, (long)path, kOpenFlags, 0, 0); }
#else
#error "raw_floor is written for x86-64 and i686"
#endif

__attribute__((used, noreturn)) static void start(long* stack) {
  const long argc = stack[0];
  char** argv = (char**)(stack + 1);
  long status = 2;
  if (argc >= 2) {
    status = 1;
    const long fd = openFile(argv[1]);
    struct KernelStat info;
    if (fd >= 0 && rawSyscall(kFstat, fd, (long)&info, 0, 0) == 0) {
      char line[24];
      size_t first = sizeof line;
      unsigned long long value = (unsigned long long)info.size;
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

#if defined(__x86_64__)
__asm__(".globl _start\n_start:\n  mov %rsp, %rdi\n  and $-16, %rsp\n  call start\n");
#else
__asm__(".globl _start\n_start:\n  mov %esp, %eax\n  and $-16, %esp\n  sub $12, %esp\n  push %eax\n  call start\n");
#endif
