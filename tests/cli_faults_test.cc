// SPDX-License-Identifier: MIT
// The executable under hostile surroundings: closed standard descriptors, full non-blocking pipes, and a
// file that shrinks while it is read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qemu_user.h"
#include "run_tool.h"
#include "temp_dir.h"

namespace nubrix::testing {
namespace {

using namespace std::chrono_literals;

TEST(ClosedDescriptors, AllThreeClosedFailsTheRunAndLeavesTheFileAlone) {
  TempDir dir;
  const std::string path = dir.write("f", "one\ntwo\n");
  for (const char* flag : {"-c", "-l"}) {
    RunOptions options;
    options.arguments = {flag, path};
    options.closeStdin = true;
    options.stdoutFd = kClosed;
    options.stderrFd = kClosed;
    const RunResult result = runTool(options);
    EXPECT_EQ(result.exitCode, 1) << flag;
    EXPECT_EQ(readFile(path), "one\ntwo\n") << flag;
  }
}

// With standard input closed the file opens as descriptor 0, which is a descriptor like any other.
TEST(ClosedDescriptors, AFileOpenedAsDescriptorZeroIsCounted) {
  TempDir dir;
  const std::string path = dir.write("f", "one\ntwo\nthree");
  for (const auto& [flag, expected] : {std::pair{"-c", "13\n"}, std::pair{"-l", "2\n"}}) {
    RunOptions options;
    options.arguments = {flag, path};
    options.closeStdin = true;
    const RunResult result = runTool(options);
    EXPECT_EQ(result.exitCode, 0) << flag;
    EXPECT_EQ(result.out, expected) << flag;
    EXPECT_EQ(result.err, "") << flag;
  }
}

// A pipe whose writing end is non-blocking and already full: a writer must wait for the reader.
struct FullPipe {
  FullPipe() {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    reader = ends[0];
    writer = ends[1];
    const std::string block(4096, 'F');
    for (;;) {
      const ssize_t written = write(writer, block.data(), block.size());
      if (written < 0) break;
      filler += static_cast<std::size_t>(written);
    }
  }
  ~FullPipe() {
    if (reader >= 0) close(reader);
    if (writer >= 0) close(writer);
  }
  // Everything that reaches the reader until every writer has gone.
  std::string drain() {
    close(writer);
    writer = -1;
    fcntl(reader, F_SETFL, 0);
    std::string all;
    char buffer[65536];
    ssize_t got;
    while ((got = read(reader, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(got));
    return all;
  }
  int reader;
  int writer;
  std::size_t filler = 0;
};

// Starts the tool writing into a full non-blocking pipe, checks that it waits asleep rather than spinning
// or giving up, then lets it finish. Under emulation on a loaded machine the tool may take a while to reach
// its write, so it is given until a generous deadline to fall asleep; then it must stay asleep, which a
// tool that retried the write in a loop would not.
void expectWaitsForTheReader(RunOptions options, bool onStdout, int exitCode, const std::string& text) {
  FullPipe pipe;
  (onStdout ? options.stdoutFd : options.stderrFd) = pipe.writer;
  RunningTool tool = startTool(options);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (isRunning(tool) && schedulerState(tool) != 'S' && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(isRunning(tool)) << "gave up on a full pipe";
  for (int sample = 0; sample < 5; ++sample) {
    EXPECT_EQ(schedulerState(tool), 'S') << "should sleep while the pipe is full";
    std::this_thread::sleep_for(20ms);
  }
  const std::string received = pipe.drain();
  const RunResult result = finishTool(tool);
  EXPECT_EQ(result.exitCode, exitCode);
  // The filler is counted rather than shown: it is a pipe's capacity of 'F'. None of the texts begins with one.
  EXPECT_EQ(std::min(received.find_first_not_of('F'), received.size()), pipe.filler) << "bytes of filler received";
  EXPECT_EQ(received.substr(std::min(pipe.filler, received.size())), text);
}

TEST(NonBlockingStreams, AWriteToAFullPipeWaitsUntilTheReaderTakesData) {
  TempDir dir;
  const std::string path = dir.write("f", "a\nb\nc\n");
  RunOptions count;
  count.arguments = {"-l", path};
  expectWaitsForTheReader(count, /*onStdout=*/true, 0, "3\n");

  RunOptions badFlag;
  badFlag.argument0 = "nubrix";
  badFlag.arguments = {"-x", path};
  expectWaitsForTheReader(badFlag, /*onStdout=*/false, 2,
                          "flag provided but not defined: -x\n"
                          "Usage of nubrix:\n  -c\tprint the byte counts\n  -l\tprint the line counts\n");
}

// With the descriptor limit at 0, poll() refuses even one descriptor (EINVAL, more than the limit allows): the
// tool must wait for the reader some other way, and its message arrive whole once the reader drains the pipe.
// Opening the named file fails on the limit before its name is looked up, so the missing file is reported
// as too many open files. Not built where the tool is linked dynamically, since its loader opens the C library,
// and skipped under qemu-user, which opens the tool's executable itself.
#if !NUBRIX_TOOL_LOADS_LIBRARIES
TEST(NonBlockingStreams, AMessageWaitsForTheReaderWhenNoDescriptorMayBeOpened) {
  if (underQemuUser()) GTEST_SKIP() << "qemu-user opens the tool's executable, which no descriptor is left for";
  TempDir dir;
  const std::string path = dir.write("f", "a\nb\n");
  const std::string missing = dir.pathOf("missing");
  RunOptions badFlag;
  badFlag.argument0 = "nubrix";
  badFlag.arguments = {"-x", path};
  badFlag.descriptorLimit = 0;
  expectWaitsForTheReader(badFlag, /*onStdout=*/false, 2,
                          "flag provided but not defined: -x\n"
                          "Usage of nubrix:\n  -c\tprint the byte counts\n  -l\tprint the line counts\n");

  RunOptions failedOpen;
  failedOpen.arguments = {"-l", missing};
  failedOpen.descriptorLimit = 0;
  expectWaitsForTheReader(failedOpen, /*onStdout=*/false, 1, "error: open " + missing + ": too many open files\n");
}

// With the descriptor limit at 3 the standard streams are all the tool may have open: it reports the file it
// cannot open as too many open files and fails, for either count, where a loader would fail before main.
TEST(HostileLimits, TooManyOpenFilesWhenOnlyTheStandardStreamsMayBeOpen) {
  if (underQemuUser()) GTEST_SKIP() << "qemu-user opens the tool's executable, which no descriptor is left for";
  TempDir dir;
  const std::string path = dir.write("f", "a\nb\n");
  for (const char* flag : {"-c", "-l"}) {
    RunOptions options;
    options.arguments = {flag, path};
    options.descriptorLimit = 3;
    const RunResult result = runTool(options);
    EXPECT_EQ(result.exitCode, 1) << flag;
    EXPECT_EQ(result.out, "") << flag;
    EXPECT_EQ(result.err, "error: open " + path + ": too many open files\n") << flag;
  }
}
#endif  // !NUBRIX_TOOL_LOADS_LIBRARIES

// The file ends in a newline 8 GiB in, beyond a hole that takes the tool a while to read; it is cut to its
// 1000-line head while the tool reads. 1000 proves the tool stopped at the new end; had it finished before
// the cut, it would have counted the last newline too.
TEST(ShrinkingFile, CountsWhatWasReadUpToTheNewEnd) {
  TempDir dir;
  const std::string path = dir.pathOf("shrinking");
  std::string head;
  for (int i = 0; i < 1000; ++i) head += "line\n";
  constexpr std::int64_t kLength = std::int64_t{8} << 30;
  dir.writeSparse("shrinking", kLength);
  {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    ASSERT_EQ(pwrite(fd, "\n", 1, kLength - 1), 1);
    close(fd);
  }
  RunOptions options;
  options.arguments = {"-l", path};
  RunningTool tool = startTool(options);
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(head.size())), 0);
  const RunResult result = finishTool(tool);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "1000\n") << "1001 means the tool read the whole file before it shrank";
  EXPECT_EQ(result.err, "");
}

// The tool's own stack and memory limits are tested only where it runs on a kernel of its own architecture and
// unsanitized: qemu-user and the sanitizers' shadow memory need far more stack and address space than the
// tool, so under qemu-user these tests are skipped, and in a sanitized build not built.
#if !NUBRIX_TOOL_SANITIZED
constexpr const char* kQemuUserLimits = "qemu-user needs far more stack and address space than the tool";

// Whether the kernel's pages are larger than a stack limit (ppc64el's are 64 KiB). Such a kernel starts the stack
// in one page, with the arguments, the auxiliary vector and a random offset at its top, and cannot grow it under
// the limit: there no program starts reliably, whatever the tool needs.
bool pagesAreLargerThan(rlim_t stackLimit) { return static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) > stackLimit; }
constexpr const char* kLargePages = "the kernel's pages are larger than a stack limit of 16 KiB";

// Counting needs no more stack than starting does: the read buffer is not on the stack.
TEST(HostileLimits, CountsUnderAStackLimitOfSixteenKibibytes) {
  if (underQemuUser()) GTEST_SKIP() << kQemuUserLimits;
  if (pagesAreLargerThan(16384)) GTEST_SKIP() << kLargePages;
  TempDir dir;
  std::string contents;
  for (int i = 0; i < 20000; ++i) contents += "line\n";  // three full reads and a partial one
  const std::string path = dir.write("lines", contents);
  for (const rlim_t stack : {rlim_t{32768}, rlim_t{16384}}) {
    for (const auto& [flag, expected] : {std::pair<std::string, std::string>{"-l", "20000\n"}, {"-c", "100000\n"}}) {
      RunOptions options;
      options.arguments = {flag, path};
      options.stackLimit = stack;
      options.environment = std::vector<std::string>();  // the room for it is a quarter of the stack limit
      const RunResult result = runTool(options);
      EXPECT_EQ(result.signal, 0) << flag << " under a stack of " << stack;
      EXPECT_EQ(result.exitCode, 0) << flag << " under a stack of " << stack;
      EXPECT_EQ(result.out, expected) << flag << " under a stack of " << stack;
      EXPECT_EQ(result.err, "");
    }
  }
}

// The smallest address-space limit, to within 16 KiB, under which the tool still starts and prints the byte
// count of an empty file when started as `probe` describes. Under it the heap cannot grow by the 128 KiB that a
// line holding one of a 100000-byte argument would take.
rlim_t tightestAddressSpace(RunOptions probe) {
  const auto starts = [&probe](rlim_t limit) {
    probe.addressSpaceLimit = limit;
    const RunResult result = runTool(probe);
    return result.exitCode == 0 && result.out == "0\n";
  };
  rlim_t low = 16384;  // too little to start
  rlim_t high = rlim_t{1} << 30;
  if (starts(low) || !starts(high)) return 0;
  while (high - low > 16384) {
    const rlim_t middle = low + (high - low) / 2;
    (starts(middle) ? high : low) = middle;
  }
  return high;
}

// Messages whose text holds an argument are gathered from where its pieces lie, so they need no heap: they
// are whole at any limit under which the tool starts at all. A 100000-byte argument is longer than a grown
// line buffer could be here.
TEST(HostileLimits, MessagesAreWholeWhenTheHeapCannotGrow) {
  if (underQemuUser()) GTEST_SKIP() << kQemuUserLimits;
  TempDir dir;
  const std::string empty = dir.write("empty", "");
  const std::string longName(100000, 'n');
  const std::string usage = "Usage of " + longName + ":\n  -c\tprint the byte counts\n  -l\tprint the line counts\n";
  struct Case {
    const char* what;
    std::optional<std::string> argument0;
    std::vector<std::string> arguments;
    std::vector<std::string> probeArguments;  // as long as the arguments, for a run that ends well
    std::string err;
  };
  const Case cases[] = {
      {"a file name too long to open",
       std::nullopt,
       {"-c", longName},
       {"-c", empty, longName},
       "error: open " + longName + ": file name too long\n"},
      {"the usage listing of a long argument 0", longName, {}, {"-c", empty}, "nubrix [flags] filename\n" + usage},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.argument0 = c.argument0;
    options.arguments = c.probeArguments;
    const rlim_t limit = tightestAddressSpace(options);
    ASSERT_NE(limit, 0u) << c.what << ": no address-space limit found under which the tool starts";
    // A margin for the page or two that the placement of the stack may add from one start to the next, far
    // short of the 128 KiB a grown line would need.
    options.arguments = c.arguments;
    options.addressSpaceLimit = limit + 32768;
    const RunResult result = runTool(options);
    EXPECT_EQ(result.exitCode, 1) << c.what << " under an address space of " << limit;
    EXPECT_EQ(result.out, "") << c.what;
    // Compared whole, but shown by length and ends: the texts are 100 KB long.
    const std::size_t tail = std::min<std::size_t>(result.err.size(), 60);
    EXPECT_TRUE(result.err == c.err) << c.what << " under an address space of " << limit << ": " << result.err.size()
                                     << " bytes instead of " << c.err.size() << ", starting \""
                                     << result.err.substr(0, 40) << "\", ending \""
                                     << result.err.substr(result.err.size() - tail) << "\"";
  }
}

// Wherever the tool starts, it counts lines: where the address space has no room to map the read buffer, a
// smaller one on the stack serves, under a stack limit of 16 KiB too. The margin over the tightest limit is
// for the placement of the stack and leaves less room than the buffer needs.
TEST(HostileLimits, CountsLinesUnderTheTightestAddressSpaceItStartsIn) {
  if (underQemuUser()) GTEST_SKIP() << kQemuUserLimits;
  TempDir dir;
  const std::string empty = dir.write("empty", "");
  std::string contents;
  for (int i = 0; i < 20000; ++i) contents += "line\n";
  const std::string path = dir.write("lines", contents);
  for (const std::optional<rlim_t> stack : {std::optional<rlim_t>(), std::optional<rlim_t>(16384)}) {
    if (stack && pagesAreLargerThan(*stack)) GTEST_SKIP() << "counted under the inherited stack limit; " << kLargePages;
    const std::string what = stack ? "under a stack of 16 KiB" : "under the inherited stack limit";
    RunOptions options;
    options.stackLimit = stack;
    options.environment = std::vector<std::string>();
    options.arguments = {"-c", empty};
    const rlim_t limit = tightestAddressSpace(options);
    ASSERT_NE(limit, 0u) << what << ": no address-space limit found under which the tool starts";
    options.arguments = {"-l", path};
    options.addressSpaceLimit = limit + 8192;
    const RunResult result = runTool(options);
    EXPECT_EQ(result.signal, 0) << what << ", address space " << limit;
    EXPECT_EQ(result.exitCode, 0) << what << ", address space " << limit;
    EXPECT_EQ(result.out, "20000\n") << what << ", address space " << limit;
    EXPECT_EQ(result.err, "") << what;
  }
}
#endif  // !NUBRIX_TOOL_SANITIZED

}  // namespace
}  // namespace nubrix::testing
