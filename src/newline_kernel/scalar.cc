// SPDX-License-Identifier: MIT
#include "newline_kernel.h"

namespace nubrix {

// The reference kernel, and the one for processors without a vector kernel here.
std::size_t countNewlinesScalar(const std::byte* data, std::size_t size) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < size; ++i) count += data[i] == std::byte{'\n'};
  return count;
}

}  // namespace nubrix
