// SPDX-License-Identifier: MIT
// Throughput of each newline kernel this processor supports on a 32 KiB buffer of text, against a plain
// byte loop. Every benchmark counts the same bytes, page-aligned as the line counter's buffer is.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>

#include "newline_kernel.h"
#include "text_buffer.h"

namespace {

// One byte at a time, with the compiler's vectoriser kept out.
#if defined(__clang__)
std::size_t byteLoop(const std::byte* data, std::size_t size) {
  std::size_t count = 0;
#pragma clang loop vectorize(disable) interleave(disable)
  for (std::size_t i = 0; i < size; ++i) count += data[i] == std::byte{'\n'};
  return count;
}
#else
__attribute__((optimize("no-tree-vectorize"))) std::size_t byteLoop(const std::byte* data, std::size_t size) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < size; ++i) count += data[i] == std::byte{'\n'};
  return count;
}
#endif

void runCounter(benchmark::State& state, nubrix::NewlineKernelFunction count) {
  const std::span<const std::byte> buffer = nubrix::bench::textBuffer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(buffer.data());
    benchmark::DoNotOptimize(count(buffer.data(), buffer.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("byte_loop", runCounter, &byteLoop);
  for (const nubrix::NewlineKernel& kernel : nubrix::newlineKernels()) {
    if (kernel.supported()) benchmark::RegisterBenchmark(kernel.name, runCounter, kernel.count);
  }
  benchmark::RegisterBenchmark("dispatched", runCounter, &nubrix::countNewlines);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
