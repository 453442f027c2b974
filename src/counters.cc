// SPDX-License-Identifier: MIT
#include "counters.h"

#include <sys/mman.h>

#include "sys_calls.h"

namespace nubrix {
namespace {

// Null until a mapping succeeds, and again after a release. No length is stored, since a mapping
// always has kReadBufferSize bytes.
constinit std::byte* readBuffer = nullptr;

}  // namespace

namespace detail {

// Mapped rather than static: in .bss the buffer cost every run, -c included, whichever side of the C
// library's variables the linker put it (the README's Performance section gives the figure).
std::span<std::byte> mappedReadBuffer() {
  if (readBuffer == nullptr) {
    void* const mapped =
        sys().mmap(nullptr, kReadBufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // readBuffer stays null here, so a later call tries the mapping again; the empty span makes
    // lineCounter use its stack buffer.
    if (mapped == MAP_FAILED) return {};
    readBuffer = static_cast<std::byte*>(mapped);
  }
  return {readBuffer, kReadBufferSize};
}

}  // namespace detail

void releaseReadBufferForTesting() {
  if (readBuffer == nullptr) return;
  sys().munmap(readBuffer, detail::kReadBufferSize);
  // Without this reset the next mappedReadBuffer() would hand out the unmapped address.
  readBuffer = nullptr;
}

void byteCounter(const InputFile& f) {
  const Fallible<std::int64_t> fileSize = f.size();
  if (fileSize.error) fatalReport(*fileSize.error);
  writeCountLine(fileSize.value);
}

}  // namespace nubrix
