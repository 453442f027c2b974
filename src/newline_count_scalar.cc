#include "newline_count.h"

namespace nubrix {

// The reference implementation, and the one for processors without a vector variant here.
std::size_t countNewlinesScalar(const std::byte* data, std::size_t size) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < size; ++i) count += data[i] == std::byte{'\n'};
  return count;
}

}  // namespace nubrix
