// SPDX-License-Identifier: MIT
// Throughput of each newline kernel this processor supports on a 32 KiB buffer of text, against a plain
// byte loop.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "newline_kernel.h"

namespace {

// A buffer shaped like the line counter's: 32 KiB of printable text with lines of 1 to 120 bytes.
const std::vector<std::byte>& textBuffer() {
  static const std::vector<std::byte> buffer = [] {
    std::mt19937 random(42);
    std::uniform_int_distribution<int> lineLength(1, 120);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::vector<std::byte> bytes;
    while (bytes.size() < 32768) {
      for (int i = lineLength(random); i > 0 && bytes.size() < 32767; --i) bytes.push_back(std::byte(letter(random)));
      bytes.push_back(std::byte{'\n'});
    }
    return bytes;
  }();
  return buffer;
}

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
  const std::vector<std::byte>& buffer = textBuffer();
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
