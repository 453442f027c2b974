// SPDX-License-Identifier: MIT
#include "start_up.h"

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sys_calls.h"

// The executable's own ELF header, where the linker maps it (GNU ld and lld define it where a loaded segment
// holds the header, as the first one of every PIE here does).
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the linker's own name
extern "C" [[gnu::visibility("hidden")]] const ElfW(Ehdr) __ehdr_start;

namespace nubrix {
namespace {

#if NUBRIX_COVERAGE
// Room for gcov's writer at exit: its first allocation grows glibc's heap by 128 KiB past what it asks for.
constexpr std::size_t kCoverageRoom = 256 * 1024;
constinit void* coverageRoom = nullptr;

void releaseCoverageRoomAtExit() { releaseRoomForCoverageCounters(); }
#endif

std::uintptr_t pageStart(std::uintptr_t address, std::uintptr_t pageSize) { return address & ~(pageSize - 1); }

// Makes read-only the pages of the executable's PT_GNU_RELRO segment, as a loader does after relocating:
// from the page it starts in (it starts the writable segment, so nothing writable comes before it there) to
// the last page boundary inside it (a last page shared with writable data stays writable). Its program
// headers are found through the ELF header that the linker maps and names __ehdr_start, so it needs no system
// call of its own beyond the mprotect. A failure leaves the pages as they were: the run goes on as it would
// have without RELRO.
[[maybe_unused]] void protectRelocatedData() {
  const auto* const header = &__ehdr_start;
  // A PIE's first segment starts at address 0 with the ELF header: where the header is, is the load bias.
  const auto bias = reinterpret_cast<std::uintptr_t>(header);
  const std::span segments(
      reinterpret_cast<const ElfW(Phdr)*>(reinterpret_cast<const unsigned char*>(header) + header->e_phoff),
      header->e_phnum);
  const std::uintptr_t pageSize = getauxval(AT_PAGESZ);
  for (const auto& segment : segments) {
    if (segment.p_type != PT_GNU_RELRO) continue;
    // The linker aligns the segment's end to the page size it assumed; on a kernel of larger pages the last
    // partial page stays writable, as a loader leaves it. (Where that leaves no page, the length is 0.)
    const std::uintptr_t start = pageStart(bias + segment.p_vaddr, pageSize);
    const std::uintptr_t end = pageStart(bias + segment.p_vaddr + segment.p_memsz, pageSize);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): page boundaries are rounded as numbers
    sys().mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ);
  }
}

}  // namespace

void startUp() {
#if NUBRIX_LIBC_APPLIES_NO_RELRO
  protectRelocatedData();
#endif
#if NUBRIX_COVERAGE
  void* const room = sys().mmap(nullptr, kCoverageRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // Without the room the counters could not be written: the run ends here, before it counts, as an
  // uninstrumented build's would not start under a limit that much tighter (and writing the counters now
  // would die as it would at the end). Under every limit it starts in, the tool has the room it has
  // elsewhere, and the counters theirs.
  if (room == MAP_FAILED) __builtin_trap();
  coverageRoom = room;
  // Before gcov's own writer, which runs among the executable's destructors, after the atexit handlers.
  std::atexit(releaseCoverageRoomAtExit);
#endif
}

void releaseRoomForCoverageCounters() {
#if NUBRIX_COVERAGE
  if (coverageRoom != nullptr) sys().munmap(coverageRoom, kCoverageRoom);
  coverageRoom = nullptr;
#endif
}

}  // namespace nubrix
