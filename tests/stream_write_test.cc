// SPDX-License-Identifier: MIT
#include "stream_write.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_sys_calls.h"

namespace nubrix {
namespace {

using testing::accept;
using testing::fail;
using testing::FakeSysCalls;

constexpr int kFd = 7;
const std::string kLine = "1234567890\n";

TEST(WriteFully, ContinuesPartialWritesUntilEveryByteIsAccepted) {
  // Pieces of every size, and a write that leaves the last byte alone (the fake takes what is left whole).
  const std::vector<std::pair<std::deque<testing::Step>, int>> scriptsAndCalls = {
      {{accept(1), accept(4), accept(100)}, 3},
      {{accept(static_cast<ssize_t>(kLine.size() - 1))}, 2},
  };
  for (const auto& [script, calls] : scriptsAndCalls) {
    FakeSysCalls fake;
    fake.writes = script;
    const WriteResult outcome = writeFully(kFd, kLine);
    EXPECT_EQ(outcome.status, WriteStatus::complete);
    EXPECT_EQ(fake.written[kFd], kLine);
    EXPECT_EQ(fake.writeCalls, calls);
  }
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

// Three pieces, one of them empty, gathered into requests: each partial request is continued from the first
// byte not taken, whether that falls inside a piece or at a boundary between two.
const std::string_view kPieces[] = {"error: ", "", "abc", ": reason\n"};
const std::string kJoined = "error: abc: reason\n";

TEST(WriteFullyPieces, ContinuesPartialWritesFromEveryByteOfEveryPiece) {
  for (std::size_t first = 1; first < kJoined.size(); ++first) {
    for (std::size_t second = 1; first + second <= kJoined.size(); ++second) {
      FakeSysCalls fake;
      fake.writes = {accept(static_cast<ssize_t>(first)), accept(static_cast<ssize_t>(second))};
      const WriteResult outcome = writeFully(kFd, kPieces);
      EXPECT_EQ(outcome.status, WriteStatus::complete);
      EXPECT_EQ(fake.written[kFd], kJoined) << first << " then " << second;
      EXPECT_EQ(fake.writeCalls, 0);
    }
  }
}

TEST(WriteFullyPieces, IsOneRequestWhenTheKernelTakesItAll) {
  FakeSysCalls fake;
  EXPECT_EQ(writeFully(kFd, kPieces).status, WriteStatus::complete);
  EXPECT_EQ(fake.written[kFd], kJoined);
  EXPECT_EQ(fake.writevCalls, 1);
}

TEST(WriteFullyPieces, RepeatsInterruptedWritesAndWaitsWhenOneWouldBlock) {
  FakeSysCalls fake;
  fake.writes = {fail(EINTR), accept(4), fail(EAGAIN), fail(EINTR), accept(7)};
  fake.polls = {fail(EINTR)};
  EXPECT_EQ(writeFully(kFd, kPieces).status, WriteStatus::complete);
  EXPECT_EQ(fake.written[kFd], kJoined);
  EXPECT_EQ(fake.writevCalls, 6);
  EXPECT_EQ(fake.pollCalls, 2);
  EXPECT_EQ(fake.lastPollEvents, POLLOUT);
}

TEST(WriteFullyPieces, StopsAtAShortWriteAnErrorOrAFailedPoll) {
  struct Case {
    std::deque<testing::Step> writes;
    std::deque<testing::Step> polls;
    WriteStatus status;
    int errnum;
    std::string written;
  };
  const Case cases[] = {
      {{accept(8), accept(0)}, {}, WriteStatus::shortWrite, 0, "error: a"},
      {{accept(3), fail(ENOSPC)}, {}, WriteStatus::failed, ENOSPC, "err"},
      {{fail(EPIPE)}, {}, WriteStatus::failed, EPIPE, ""},
      {{fail(EAGAIN)}, {fail(ENOMEM)}, WriteStatus::failed, ENOMEM, ""},
  };
  for (const Case& c : cases) {
    FakeSysCalls fake;
    fake.writes = c.writes;
    fake.polls = c.polls;
    const WriteResult outcome = writeFully(kFd, kPieces);
    EXPECT_EQ(outcome.status, c.status) << c.written;
    if (c.status == WriteStatus::failed) {
      EXPECT_EQ(outcome.errnum, c.errnum) << c.written;
    }
    EXPECT_EQ(fake.written[kFd], c.written);
    EXPECT_EQ(fake.writevCalls, static_cast<int>(c.writes.size()));
  }
}

// More pieces than one request holds is a programming error that stops the process on the spot (a trap:
// SIGILL on x86, SIGTRAP or SIGFPE elsewhere), before anything is written past the request's table.
TEST(WriteFullyPieces, MorePiecesThanARequestHoldsTrap) {
  const auto trapped = [](int status) {
    const int killer = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return killer == SIGILL || killer == SIGTRAP || killer == SIGFPE;
  };
  const std::vector<std::string_view> pieces(kMaxWritePieces + 1, "x");
  EXPECT_EXIT(writeFully(kFd, pieces), trapped, "");
}

TEST(WriteFullyPieces, WritesNothingForNoBytes) {
  FakeSysCalls fake;
  const std::string_view empty[] = {"", ""};
  EXPECT_EQ(writeFully(kFd, empty).status, WriteStatus::complete);
  EXPECT_EQ(fake.writevCalls, 0);
}

}  // namespace
}  // namespace nubrix
