// SPDX-License-Identifier: MIT
#include "report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "fake_sys_calls.h"

namespace nubrix {
namespace {

using testing::accept;
using testing::fail;
using testing::FakeSysCalls;

TEST(WriteCountLine, WritesTheDecimalCountAndANewlineInOneRequest) {
  for (const auto& [count, line] : {std::pair<std::int64_t, std::string>{0, "0\n"},
                                    {7, "7\n"},
                                    {5368709123, "5368709123\n"},
                                    {INT64_MAX, "9223372036854775807\n"}}) {
    FakeSysCalls fake;
    writeCountLine(count);
    EXPECT_EQ(fake.written[STDOUT_FILENO], line);
    EXPECT_EQ(fake.writeCalls, 1);
  }
}

TEST(WriteCountLine, AFailedWriteEndsTheRunWithAWriteError) {
  const std::pair<testing::Step, std::string> cases[] = {
      {fail(ENOSPC), "error: write /dev/stdout: no space left on device\n"},
      {fail(EBADF), "error: write /dev/stdout: bad file descriptor\n"},
      // Numbered differently on mips and sparc (and the second on powerpc too): untranslated, they would be
      // printed as another error or a bare number there.
      {fail(EDQUOT), "error: write /dev/stdout: disk quota exceeded\n"},
      {fail(ENOBUFS), "error: write /dev/stdout: no buffer space available\n"},
      {accept(0), "error: write /dev/stdout: short write\n"},
  };
  for (const auto& [step, message] : cases) {
    FakeSysCalls fake;
    fake.writes = {step};
    EXPECT_TRUE(testing::endsByExit(fake, 1, message, [] { writeCountLine(42); })) << message;
  }
}

// Death tests: the forked child still has the fake.
TEST(WriteCountLineDeathTest, ABrokenPipeEndsTheProcessBySigpipeEvenWhenIgnoredOrBlocked) {
  const auto brokenPipe = [](bool block) {
    if (block) {
      sigset_t pipeOnly;
      sigemptyset(&pipeOnly);
      sigaddset(&pipeOnly, SIGPIPE);
      sigprocmask(SIG_BLOCK, &pipeOnly, nullptr);
    } else {
      (void)signal(SIGPIPE, SIG_IGN);
    }
    FakeSysCalls fake;
    fake.writes = {fail(EPIPE)};
    writeCountLine(1);
  };
  EXPECT_EXIT(brokenPipe(false), ::testing::KilledBySignal(SIGPIPE), "");
  EXPECT_EXIT(brokenPipe(true), ::testing::KilledBySignal(SIGPIPE), "");
}

TEST(WriteToStderr, IgnoresFailuresOtherThanABrokenPipe) {
  FakeSysCalls fake;
  fake.writes = {fail(ENOSPC), fail(EBADF), accept(0)};
  writeToStderr("one\n");
  writeToStderr("two\n");
  writeToStderr("three\n");
  EXPECT_EQ(fake.writeCalls, 3);
}

TEST(WriteToStderrDeathTest, ABrokenPipeEndsTheProcessBySigpipe) {
  const auto brokenPipe = [] {
    (void)signal(SIGPIPE, SIG_IGN);
    FakeSysCalls fake;
    fake.writes = {fail(EPIPE)};
    writeToStderr("message\n");
  };
  EXPECT_EXIT(brokenPipe(), ::testing::KilledBySignal(SIGPIPE), "");
}

TEST(FatalReport, WritesTheErrorLineAndExitsWithStatusOne) {
  FakeSysCalls fake;
  EXPECT_TRUE(testing::endsByExit(fake, 1, "error: read dir/x: is a directory\n", [] {
    fatalReport({.operation = "read", .path = "dir/x", .errnum = errorNumberOf(EISDIR)});
  }));
  EXPECT_EQ(fake.writevCalls, 1);
}

// The report is gathered from its pieces, not copied: no allocation can cut it, whatever the path's length.
TEST(FatalReport, IsWholeForAPathOfAnyLengthInOneRequest) {
  const std::string path(131071, 'p');  // the longest argument Linux passes
  FakeSysCalls fake;
  EXPECT_TRUE(testing::endsByExit(fake, 1, "error: open " + path + ": file name too long\n", [&] {
    fatalReport({.operation = "open", .path = path, .errnum = errorNumberOf(ENAMETOOLONG)});
  }));
  EXPECT_EQ(fake.writevCalls, 1);
}

// A partial, interrupted or blocked request is continued from the first byte the kernel did not take, wherever
// in whichever piece that is.
TEST(FatalReport, ContinuesPartialInterruptedAndBlockedWrites) {
  const std::string expected = "error: stat some/file: errno 41\n";
  for (std::size_t first = 1; first < expected.size(); ++first) {
    FakeSysCalls fake;
    fake.writes = {accept(static_cast<ssize_t>(first)), fail(EINTR), fail(EAGAIN), accept(1)};
    EXPECT_TRUE(testing::endsByExit(
        fake, 1, expected,
        [] { fatalReport({.operation = "stat", .path = "some/file", .errnum = ErrorNumber::ofX86_64(41)}); }))
        << "first request took " << first;
    EXPECT_EQ(fake.pollCalls, 1);
  }
}

}  // namespace
}  // namespace nubrix
