// SPDX-License-Identifier: MIT
#include "stream_write.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "fake_sys_calls.h"

namespace nubrix {
namespace {

using testing::accept;
using testing::fail;
using testing::FakeSysCalls;

constexpr int kFd = 7;
const std::string kLine = "1234567890\n";

TEST(WriteFully, ContinuesPartialWritesUntilEveryByteIsAccepted) {
  FakeSysCalls fake;
  fake.writes = {accept(1), accept(4), accept(100)};
  const WriteResult outcome = writeFully(kFd, kLine);
  EXPECT_EQ(outcome.status, WriteStatus::complete);
  EXPECT_EQ(fake.written[kFd], kLine);
  EXPECT_EQ(fake.writeCalls, 3);
}

TEST(WriteFully, RepeatsInterruptedWrites) {
  FakeSysCalls fake;
  fake.writes = {fail(EINTR), accept(3), fail(EINTR), fail(EINTR)};
  EXPECT_EQ(writeFully(kFd, kLine).status, WriteStatus::complete);
  EXPECT_EQ(fake.written[kFd], kLine);
}

TEST(WriteFully, WaitsInPollWhenAWriteWouldBlock) {
  FakeSysCalls fake;
  fake.writes = {accept(2), fail(EAGAIN), fail(EAGAIN)};
  fake.polls = {fail(EINTR)};  // an interrupted wait is waited again
  EXPECT_EQ(writeFully(kFd, kLine).status, WriteStatus::complete);
  EXPECT_EQ(fake.written[kFd], kLine);
  EXPECT_EQ(fake.pollCalls, 3);
  EXPECT_EQ(fake.lastPollEvents, POLLOUT);
}

TEST(WriteFully, ReportsAFailedPoll) {
  FakeSysCalls fake;
  fake.writes = {fail(EAGAIN)};
  fake.polls = {fail(ENOMEM)};
  const WriteResult outcome = writeFully(kFd, kLine);
  EXPECT_EQ(outcome.status, WriteStatus::failed);
  EXPECT_EQ(outcome.errnum, ENOMEM);
}

TEST(WriteFully, StopsAtAWriteThatAcceptsNothing) {
  FakeSysCalls fake;
  fake.writes = {accept(5), accept(0)};
  EXPECT_EQ(writeFully(kFd, kLine).status, WriteStatus::shortWrite);
  EXPECT_EQ(fake.written[kFd], kLine.substr(0, 5));
  EXPECT_EQ(fake.writeCalls, 2);
}

TEST(WriteFully, StopsAtTheFirstError) {
  for (const int error : {EPIPE, EBADF, ENOSPC, EIO}) {
    FakeSysCalls fake;
    fake.writes = {accept(3), fail(error)};
    const WriteResult outcome = writeFully(kFd, kLine);
    EXPECT_EQ(outcome.status, WriteStatus::failed);
    EXPECT_EQ(outcome.errnum, error);
    EXPECT_EQ(fake.writeCalls, 2);
  }
}

}  // namespace
}  // namespace nubrix
