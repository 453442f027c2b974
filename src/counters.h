// SPDX-License-Identifier: MIT
// The two counters, each answering one flag with one count line on standard output. A counter borrows the
// open file for the length of the call; on a failed file operation it ends the run with the fatal report and
// does not return.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "byte_source.h"
#include "input_file.h"
#include "newline_kernel.h"
#include "report.h"

namespace nubrix {

// Prints the size that the file's metadata records; reads none of its contents.
void byteCounter(const InputFile& f);

// Reads `f` to its end in 32768-byte chunks and prints how many newline bytes (0x0A) it delivered. Bytes that
// come with the end of data or with an error are counted before the outcome is looked at; on an error the
// partial count is discarded.
template <ByteSource Source>
void lineCounter(Source& f) {
  constexpr std::size_t kBufferSize = 32768;
  // Static, not on the stack: the tool must count under a stack limit as small as 16 KiB. Untouched .bss
  // costs nothing at start-up, and the pages a read fills are the ones a stack buffer would have used.
  alignas(64) static std::array<std::byte, kBufferSize> buf;
  std::int64_t count = 0;
  for (;;) {
    const ReadResult result = f.read(buf);
    count += static_cast<std::int64_t>(countNewlines(buf.data(), result.count));
    if (result.status == ReadStatus::end) break;
    if (result.status == ReadStatus::error) fatalReport(result.error);
  }
  writeCountLine(count);
}

}  // namespace nubrix
