// SPDX-License-Identifier: MIT
// The two counters, each answering one flag with one count line on standard output. A counter borrows the
// open file for the length of the call; on a failed file operation it ends the run with the fatal report and
// does not return.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "byte_source.h"
#include "input_file.h"
#include "newline_kernel.h"
#include "report.h"

namespace nubrix {

// Prints the size that the file's metadata records; reads none of its contents.
void byteCounter(const InputFile& f);

namespace detail {

inline constexpr std::size_t kReadBufferSize = 32768;
// Small enough to sit on a stack of 16 KiB beside everything below it.
inline constexpr std::size_t kFallbackReadBufferSize = 4096;

// The read buffer: kReadBufferSize bytes, page-aligned, mapped at the first call and kept until the process
// ends; empty when the mapping fails. It is off the stack, so that lines are counted under a stack limit as
// small as 16 KiB, and mapped only when a count asks for it, so that a run that counts no lines pays nothing.
std::span<std::byte> mappedReadBuffer();

template <ByteSource Source>
std::int64_t countLines(Source& f, std::span<std::byte> buf) {
  std::int64_t count = 0;
  for (;;) {
    const ReadResult result = f.read(buf);
    count += static_cast<std::int64_t>(countNewlines(buf.data(), result.count));
    if (result.status == ReadStatus::end) break;
    if (result.status == ReadStatus::error) fatalReport(result.error);
  }
  return count;
}

// When no memory can be mapped: the same count through a small buffer on the stack, in a frame of its own so
// that the usual path does not carry it.
template <ByteSource Source>
[[gnu::noinline]] std::int64_t countLinesThroughTheStack(Source& f) {
  alignas(64) std::array<std::byte, kFallbackReadBufferSize> buf;
  return countLines(f, buf);
}

}  // namespace detail

// Reads `f` to its end in 32768-byte chunks (4096-byte ones when the memory for the larger buffer cannot be
// had) and prints how many newline bytes (0x0A) it delivered. Bytes that come with the end of data or with an
// error are counted before the outcome is looked at; on an error the partial count is discarded.
template <ByteSource Source>
void lineCounter(Source& f) {
  const std::span<std::byte> buffer = detail::mappedReadBuffer();
  writeCountLine(buffer.empty() ? detail::countLinesThroughTheStack(f) : detail::countLines(f, buffer));
}

// Unmaps the read buffer, so that the next count maps it afresh. For tests only.
void releaseReadBufferForTesting();

}  // namespace nubrix
