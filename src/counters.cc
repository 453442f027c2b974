// SPDX-License-Identifier: MIT
#include "counters.h"

namespace nubrix {

void byteCounter(const InputFile& f) {
  const Fallible<std::int64_t> fileSize = f.size();
  if (fileSize.error) fatalReport(*fileSize.error);
  writeCountLine(fileSize.value);
}

}  // namespace nubrix
