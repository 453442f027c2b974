#include "newline_count.h"

#include "cpu_features.h"

namespace nubrix {
namespace {

#if defined(__x86_64__)
constexpr NamedNewlineCounter kScalar = {"scalar", countNewlinesScalar};
constexpr NamedNewlineCounter kSse2 = {"sse2", countNewlinesSse2};
constexpr NamedNewlineCounter kAvx2 = {"avx2", countNewlinesAvx2};

bool processorHasAvx2() { return nubrixCpuHasAvx2() != 0; }

NewlineCounter bestCounter() { return processorHasAvx2() ? countNewlinesAvx2 : countNewlinesSse2; }
#else
constexpr NamedNewlineCounter kScalar = {"scalar", countNewlinesScalar};

NewlineCounter bestCounter() { return countNewlinesScalar; }
#endif

std::size_t chooseAndCount(const std::byte* data, std::size_t size);

// Starts at the chooser, which replaces itself with the best implementation on the first call: the choice
// is made once, when it is first needed, and costs nothing at start-up.
constinit NewlineCounter selectedCounter = chooseAndCount;

std::size_t chooseAndCount(const std::byte* data, std::size_t size) {
  selectedCounter = bestCounter();
  return selectedCounter(data, size);
}

}  // namespace

std::size_t countNewlines(const std::byte* data, std::size_t size) { return selectedCounter(data, size); }

std::span<const NamedNewlineCounter> availableNewlineCounters() {
#if defined(__x86_64__)
  static constexpr NamedNewlineCounter kWithAvx2[] = {kScalar, kSse2, kAvx2};
  static constexpr NamedNewlineCounter kWithoutAvx2[] = {kScalar, kSse2};
  if (processorHasAvx2()) return kWithAvx2;
  return kWithoutAvx2;
#else
  static constexpr NamedNewlineCounter kOnly[] = {kScalar};
  return kOnly;
#endif
}

}  // namespace nubrix
