// SPDX-License-Identifier: MIT
// The two figures behind kNewlineBytesBeforeAskingTheProcessor, on the target this is built for:
//  1. What asking the processor costs: the dispatch's question (each kernel's supported(), best first, up to
//     the first yes), timed at its first call in each of REPS fresh processes (this program started again),
//     with the minor page faults it took, and again warm. glibc, which this program links, answers from what
//     it recorded at start-up; beside that, on x86, the question for SSE2 asked of the processor itself
//     (__get_cpuid(1), two CPUID instructions), as src/cpu_features.c asks it without glibc's record.
//  2. What the best kernel saves: the time per MiB of each kernel this processor runs on a 32 KiB buffer of
//     text in cache, the median of REPS batches.
// From them it prints the break-even: how many bytes the best kernel must count before its saving over the
// baseline kernel has paid for the question.
//
//   switch_point_bench [REPS]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "newline_kernel.h"
#include "text_buffer.h"

extern char** environ;

namespace {

double nowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The dispatch's question, as bestSupportedKernel() asks it.
[[gnu::noinline]] const nubrix::NewlineKernel* askTheProcessor() {
  for (const nubrix::NewlineKernel& kernel : nubrix::newlineKernels()) {
    if (kernel.supported()) return &kernel;
  }
  return nullptr;
}

#if defined(__x86_64__) || defined(__i386__)
[[gnu::noinline]] unsigned cpuidLeaf1() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __get_cpuid(1, &eax, &ebx, &ecx, &edx);
  return edx;
}
#endif

// The least a timed interval reads, to subtract from short ones.
double timerOverheadNs() {
  std::vector<double> samples;
  for (int i = 0; i < 1001; ++i) {
    const double start = nowNs();
    samples.push_back(nowNs() - start);
  }
  return median(samples);
}

// In a fresh process: the question's first call, its faults, and the question warm, in nanoseconds.
int firstQuery() {
  const double overhead = timerOverheadNs();
  const long faultsBefore = minorFaults();
  const double start = nowNs();
  const nubrix::NewlineKernel* const best = askTheProcessor();
  const double cold = nowNs() - start - overhead;
  const long faults = minorFaults() - faultsBefore;
  std::vector<double> warm;
  for (int i = 0; i < 101; ++i) {
    const double again = nowNs();
    if (askTheProcessor() != best) return 1;
    warm.push_back(nowNs() - again - overhead);
  }
  std::printf("%.0f %ld %.0f\n", cold, faults, median(warm));
  return 0;
}

struct FirstQuery {
  double coldNs;
  double faults;
  double warmNs;
};

FirstQuery runFirstQuery(const char* self) {
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char arg0[] = "switch_point_bench";
  char arg1[] = "--first-query";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self, &actions, nullptr, argv, environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char line[128] = {};
  const ssize_t got = read(out[0], line, sizeof line - 1);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  FirstQuery result{};
  long faults = 0;
  if (got <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      std::sscanf(line, "%lf %ld %lf", &result.coldNs, &faults, &result.warmNs) != 3) {
    std::fprintf(stderr, "the first-query run failed\n");
    std::exit(1);
  }
  result.faults = static_cast<double>(faults);
  return result;
}

// Median nanoseconds per MiB of `count` on `buffer`, timed in batches of 8 calls.
double nsPerMiB(nubrix::NewlineKernelFunction count, std::span<const std::byte> buffer, int reps) {
  volatile std::size_t sink = 0;
  for (int i = 0; i < 100; ++i) sink = sink + count(buffer.data(), buffer.size());
  std::vector<double> perCall;
  for (int r = 0; r < reps; ++r) {
    const double start = nowNs();
    for (int i = 0; i < 8; ++i) sink = sink + count(buffer.data(), buffer.size());
    perCall.push_back((nowNs() - start) / 8);
  }
  return median(perCall) * (1024.0 * 1024.0 / static_cast<double>(buffer.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--first-query") == 0) return firstQuery();
  const int reps = argc > 1 ? std::atoi(argv[1]) : 301;
  if (reps < 1) {
    std::fprintf(stderr, "usage: %s [REPS]\n", argv[0]);
    return 2;
  }

  std::vector<double> cold, faults, warm;
  for (int r = 0; r < reps; ++r) {
    const FirstQuery query = runFirstQuery("/proc/self/exe");
    cold.push_back(query.coldNs);
    faults.push_back(query.faults);
    warm.push_back(query.warmNs);
  }
  const double queryNs = median(cold);
  std::printf("asking the processor (%d fresh processes): first call %.0f ns, %.0f minor faults; warm %.0f ns\n", reps,
              queryNs, median(faults), median(warm));
#if defined(__x86_64__) || defined(__i386__)
  std::vector<double> cpuid;
  const double overhead = timerOverheadNs();
  for (int r = 0; r < reps; ++r) {
    const double start = nowNs();
    static_cast<void>(cpuidLeaf1());
    cpuid.push_back(nowNs() - start - overhead);
  }
  const double cpuidNs = median(cpuid);
  std::printf("asking with CPUID (__get_cpuid(1)): %.0f ns\n", cpuidNs);
#endif

  const std::span<const std::byte> buffer = nubrix::bench::textBuffer();
  const nubrix::NewlineKernel* baseline = nullptr;
  const nubrix::NewlineKernel* const best = askTheProcessor();
  double baselineNs = 0, bestNs = 0;
  std::printf("%-8s %12s\n", "kernel", "us per MiB");
  for (const nubrix::NewlineKernel& kernel : nubrix::newlineKernels()) {
    if (!kernel.supported()) continue;
    const double ns = nsPerMiB(kernel.count, buffer, reps);
    std::printf("%-8s %12.1f\n", kernel.name, ns / 1e3);
    if (kernel.baseline && baseline == nullptr) {
      baseline = &kernel;
      baselineNs = ns;
    }
    if (&kernel == best) bestNs = ns;
  }
  if (baseline == nullptr || best == nullptr || best == baseline) {
    std::printf("the best kernel here is the baseline one: there is nothing to ask for\n");
    return 0;
  }
  const double savingNsPerByte = (baselineNs - bestNs) / (1024.0 * 1024.0);
  std::printf("%s saves %.1f us per MiB over %s\n", best->name, (baselineNs - bestNs) / 1e3, baseline->name);
  if (savingNsPerByte <= 0) return 0;
  std::printf("break-even: the question pays after %.1f KiB", queryNs / savingNsPerByte / 1024);
#if defined(__x86_64__) || defined(__i386__)
  std::printf(" (%.1f KiB asked with CPUID)", cpuidNs / savingNsPerByte / 1024);
#endif
  std::printf("\n");
  return 0;
}
