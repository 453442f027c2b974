// SPDX-License-Identifier: MIT
// What telling the kernel that a file will be read start to end (posix_fadvise POSIX_FADV_SEQUENTIAL, which
// doubles the read-ahead window) does to -l on a file that is not in the page cache. Each repetition evicts
// the file's pages (POSIX_FADV_DONTNEED, after which mincore must find none of them resident), then reads it
// as the line counter does: 32 KiB reads, each chunk counted by countNewlines(). The two variants, without
// and with the advice, alternate in a different order each repetition; it prints the median time of each,
// the median of the per-repetition ratios with/without, and the median major faults (none are expected:
// read() takes no page faults on the file).
//
//   readahead_bench REPS FILE     (FILE: a regular file, or a block device such as a loop device)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "newline_kernel.h"

namespace {

double nowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

off_t sizeOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) fail("fstat");
  if (S_ISBLK(info.st_mode)) {
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0 || lseek(fd, 0, SEEK_SET) != 0) fail("lseek");
    return end;
  }
  return info.st_size;
}

// The pages of the file still in the page cache (mincore of a mapping, which faults nothing in).
std::size_t residentPages(int fd, off_t size) {
  if (size == 0) return 0;
  void* const mapped = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) fail("mmap");
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((static_cast<std::size_t>(size) + page - 1) / page);
  if (mincore(mapped, static_cast<std::size_t>(size), resident.data()) != 0) fail("mincore");
  munmap(mapped, static_cast<std::size_t>(size));
  return static_cast<std::size_t>(
      std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

struct Run {
  double ms;
  long majorFaults;
  std::size_t newlines;
};

// One cold read of the whole file, with or without the advice.
Run coldCount(const char* path, bool advise, std::byte* buffer, std::size_t bufferSize) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("open");
  const off_t size = sizeOf(fd);
  fdatasync(fd);  // dirty pages cannot be dropped
  if (posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) fail("posix_fadvise DONTNEED");
  const std::size_t left = residentPages(fd, size);
  if (left != 0) {
    std::fprintf(stderr, "readahead_bench: %zu pages of %s stayed in the page cache\n", left, path);
    std::exit(1);
  }
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const double start = nowMs();
  if (advise) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::size_t newlines = 0;
  ssize_t got = 0;
  while ((got = read(fd, buffer, bufferSize)) > 0)
    newlines += nubrix::countNewlines(buffer, static_cast<std::size_t>(got));
  if (got < 0) fail("read");
  const double ms = nowMs() - start;
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  close(fd);
  return {ms, after.ru_majflt - before.ru_majflt, newlines};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: readahead_bench REPS FILE\n");
    return 2;
  }
  const int reps = std::atoi(argv[1]);
  const char* const path = argv[2];
  constexpr std::size_t kBufferSize = 32768;  // the line counter's
  void* const mapped = mmap(nullptr, kBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) fail("mmap");
  auto* const buffer = static_cast<std::byte*>(mapped);
  std::vector<double> plain;
  std::vector<double> advised;
  std::vector<double> ratios;
  std::vector<double> faults;
  std::size_t newlines = 0;
  for (int rep = 0; rep < reps; ++rep) {
    Run withoutAdvice{};
    Run withAdvice{};
    if (rep % 2 == 0) {
      withoutAdvice = coldCount(path, false, buffer, kBufferSize);
      withAdvice = coldCount(path, true, buffer, kBufferSize);
    } else {
      withAdvice = coldCount(path, true, buffer, kBufferSize);
      withoutAdvice = coldCount(path, false, buffer, kBufferSize);
    }
    if (withoutAdvice.newlines != withAdvice.newlines || (rep > 0 && withAdvice.newlines != newlines)) {
      std::fprintf(stderr, "readahead_bench: the counts differ between runs\n");
      return 1;
    }
    newlines = withAdvice.newlines;
    plain.push_back(withoutAdvice.ms);
    advised.push_back(withAdvice.ms);
    ratios.push_back(withAdvice.ms / withoutAdvice.ms);
    faults.push_back(static_cast<double>(withoutAdvice.majorFaults + withAdvice.majorFaults));
  }
  std::printf("%d repetitions of each, %zu newlines\n", reps, newlines);
  std::printf("%-32s %10s\n", "variant", "median ms");
  std::printf("%-32s %10.1f\n", "no advice (the floor)", median(plain));
  std::printf("%-32s %10.1f\n", "POSIX_FADV_SEQUENTIAL", median(advised));
  std::printf("median ratio with/without advice: %.3f (min %.1f ms / %.1f ms)\n", median(ratios),
              *std::min_element(plain.begin(), plain.end()), *std::min_element(advised.begin(), advised.end()));
  std::printf("median major faults of a pair: %.0f\n", median(faults));
  return 0;
}
