// Counting the newline bytes (0x0A) of a buffer, at the speed of the widest vector unit the processor has.
// countNewlines() picks an implementation on its first call, from what the processor reports; the variants
// are also reachable directly so that each can be tested against the scalar one.
#pragma once

#include <cstddef>
#include <span>

namespace nubrix {

using NewlineCounter = std::size_t (*)(const std::byte* data, std::size_t size);

std::size_t countNewlines(const std::byte* data, std::size_t size);

std::size_t countNewlinesScalar(const std::byte* data, std::size_t size);
#if defined(__x86_64__)
std::size_t countNewlinesSse2(const std::byte* data, std::size_t size);
std::size_t countNewlinesAvx2(const std::byte* data, std::size_t size);
#endif

struct NamedNewlineCounter {
  const char* name;
  NewlineCounter count;
};

// Every implementation this processor can run, the scalar one first.
std::span<const NamedNewlineCounter> availableNewlineCounters();

}  // namespace nubrix
