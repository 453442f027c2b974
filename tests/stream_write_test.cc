// SPDX-License-Identifier: MIT
#include "stream_write.h"

#include <gtest/gtest.h>
#include <sys/select.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_sys_calls.h"
#include "trap.h"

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

// Where poll() cannot wait (with the descriptor limit at 0 it refuses even one descriptor), select() waits for
// the descriptor to take data, as many times as writes would block; an interrupted select() is waited again.
TEST(WriteFully, WaitsInSelectWhenPollCannotBeUsed) {
  for (const int pollError : {EINVAL, ENOMEM}) {
    FakeSysCalls fake;
    fake.writes = {fail(EAGAIN), accept(3), fail(EAGAIN), accept(100)};
    fake.polls = {fail(pollError), fail(pollError)};
    fake.selects = {fail(EINTR)};
    const WriteResult outcome = writeFully(kFd, kLine);
    EXPECT_EQ(outcome.status, WriteStatus::complete) << pollError;
    EXPECT_EQ(fake.written[kFd], kLine) << pollError;
    EXPECT_EQ(fake.pollCalls, 2);
    ASSERT_EQ(fake.selectCalls.size(), 3u) << pollError;
    for (const FakeSysCalls::SelectCall& call : fake.selectCalls) {
      EXPECT_EQ(call.count, kFd + 1);
      EXPECT_EQ(call.writable, std::vector<int>{kFd});
      EXPECT_TRUE(call.readable.empty());
      EXPECT_TRUE(call.failed.empty());
      EXPECT_FALSE(call.timed) << "should wait as long as the stream stays full";
    }
    EXPECT_TRUE(fake.sleepNanoseconds.empty());
  }
}

// Where neither poll() nor select() can wait, for a descriptor select() cannot take or when it fails too, the
// write is retried after a short sleep, as often as it would block, until the stream takes it all. The sleep
// is a real pause, never zero (which would spin), and short.
TEST(WriteFully, SleepsBetweenRetriesWhereNeitherPollNorSelectCanWait) {
  struct Case {
    const char* what;
    int fd;
    std::deque<testing::Step> selects;
    std::deque<testing::Step> sleeps;
    std::size_t selectCalls;
  };
  const Case cases[] = {
      {"select fails", kFd, {fail(EINVAL), fail(ENOMEM), fail(EINVAL)}, {}, 3},
      {"interrupted sleeps", kFd, {fail(EINVAL), fail(EINVAL), fail(EINVAL)}, {fail(EINTR), fail(EINTR)}, 3},
      {"a descriptor beyond FD_SETSIZE", FD_SETSIZE, {}, {}, 0},
      {"the last descriptor select() takes", FD_SETSIZE - 1, {fail(EINVAL), fail(EINVAL), fail(EINVAL)}, {}, 3},
  };
  for (const Case& c : cases) {
    FakeSysCalls fake;
    fake.writes = {accept(2), fail(EAGAIN), fail(EAGAIN), fail(EAGAIN), accept(100)};
    fake.polls = {fail(EINVAL), fail(EINVAL), fail(EINVAL)};
    fake.selects = c.selects;
    fake.sleeps = c.sleeps;
    const WriteResult outcome = writeFully(c.fd, kLine);
    EXPECT_EQ(outcome.status, WriteStatus::complete) << c.what;
    EXPECT_EQ(fake.written[c.fd], kLine) << c.what;
    EXPECT_EQ(fake.writeCalls, 5) << c.what;
    EXPECT_EQ(fake.selectCalls.size(), c.selectCalls) << c.what;
    ASSERT_EQ(fake.sleepNanoseconds.size(), 3u) << c.what;
    for (const long long nanoseconds : fake.sleepNanoseconds) {
      EXPECT_GE(nanoseconds, 1'000'000) << c.what << ": a pause of at least a millisecond";
      EXPECT_LE(nanoseconds, 100'000'000) << c.what << ": a pause of at most a tenth of a second";
    }
  }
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

// A wait that fails is not an error of the stream: only a write's own error ends the request.
TEST(WriteFullyPieces, StopsAtAShortWriteOrAWritesError) {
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
      {{fail(EAGAIN), fail(EPIPE)}, {fail(ENOMEM)}, WriteStatus::failed, EPIPE, ""},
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

TEST(WriteFullyPieces, WaitsInSelectOrSleepsWherePollCannotBeUsed) {
  FakeSysCalls fake;
  fake.writes = {accept(4), fail(EAGAIN), accept(7), fail(EAGAIN), accept(100)};
  fake.polls = {fail(EINVAL), fail(EINVAL)};
  fake.selects = {accept(0), fail(EINVAL)};  // select waits once, then fails, and a sleep stands in
  EXPECT_EQ(writeFully(kFd, kPieces).status, WriteStatus::complete);
  EXPECT_EQ(fake.written[kFd], kJoined);
  EXPECT_EQ(fake.writevCalls, 5);
  EXPECT_EQ(fake.selectCalls.size(), 2u);
  EXPECT_EQ(fake.sleepNanoseconds.size(), 1u);
}

// As many pieces as one request may hold, each of them begun and ended by partial writes, the last one too.
TEST(WriteFullyPieces, TakesTheMostPiecesItsContractAllows) {
  std::vector<std::string> texts;
  std::string joined;
  for (std::size_t i = 0; i < kMaxWritePieces; ++i) {
    texts.push_back(std::string(1, static_cast<char>('a' + i)) + "-");
    joined += texts.back();
  }
  const std::vector<std::string_view> pieces(texts.begin(), texts.end());
  for (const std::deque<testing::Step>& writes : {std::deque<testing::Step>{},
                                                  {accept(1), accept(2), accept(2), accept(27)},
                                                  {accept(static_cast<ssize_t>(joined.size()) - 1), accept(1)}}) {
    FakeSysCalls fake;
    fake.writes = writes;
    EXPECT_EQ(writeFully(kFd, pieces).status, WriteStatus::complete);
    EXPECT_EQ(fake.written[kFd], joined);
    EXPECT_EQ(fake.writevCalls, std::max<int>(1, static_cast<int>(writes.size())));
  }
}

// More pieces than one request holds is a programming error that stops the process on the spot (a trap,
// tests/trap.h), before anything is written past the request's table.
TEST(WriteFullyPieces, MorePiecesThanARequestHoldsTrap) {
  const std::vector<std::string_view> pieces(kMaxWritePieces + 1, "x");
  EXPECT_EXIT(writeFully(kFd, pieces), testing::endedByATrap, testing::trapMessage());
}

TEST(WriteFullyPieces, WritesNothingForNoBytes) {
  FakeSysCalls fake;
  const std::string_view empty[] = {"", ""};
  EXPECT_EQ(writeFully(kFd, empty).status, WriteStatus::complete);
  EXPECT_EQ(fake.writevCalls, 0);
}

}  // namespace
}  // namespace nubrix
