// SPDX-License-Identifier: MIT
#include "report.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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

// Death tests: the forked child still has the fake, which sends its standard error to the real one.
TEST(WriteCountLineDeathTest, AFailedWriteEndsTheRunWithAWriteError) {
  const auto writeFailing = [](testing::Step step) {
    FakeSysCalls fake;
    fake.realWrites = {STDERR_FILENO};
    fake.writes = {step};
    writeCountLine(42);
  };
  EXPECT_EXIT(writeFailing(fail(ENOSPC)), ::testing::ExitedWithCode(1),
              "^error: write /dev/stdout: no space left on device\n$");
  EXPECT_EXIT(writeFailing(fail(EBADF)), ::testing::ExitedWithCode(1),
              "^error: write /dev/stdout: bad file descriptor\n$");
  EXPECT_EXIT(writeFailing(accept(0)), ::testing::ExitedWithCode(1), "^error: write /dev/stdout: short write\n$");
}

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

TEST(FatalReportDeathTest, WritesTheErrorLineAndExitsWithStatusOne) {
  EXPECT_EXIT(fatalReport({.operation = "read", .path = "dir/x", .errnum = errorNumberOf(EISDIR)}), ::testing::ExitedWithCode(1),
              "^error: read dir/x: is a directory\n$");
}

}  // namespace
}  // namespace nubrix
