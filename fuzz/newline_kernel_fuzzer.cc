// SPDX-License-Identifier: MIT
// Every newline kernel this processor supports against the scalar one, on the fuzzer's bytes at every start
// offset up to 63 (when the input is that long).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "newline_kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  for (std::size_t offset = 0; offset < 64 && offset <= size; ++offset) {
    const std::size_t expected = nubrix::countNewlinesScalar(bytes + offset, size - offset);
    for (const nubrix::NewlineKernel& kernel : nubrix::newlineKernels()) {
      if (kernel.supported() && kernel.count(bytes + offset, size - offset) != expected) abort();
    }
  }
  return 0;
}
