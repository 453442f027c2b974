// SPDX-License-Identifier: MIT
#include "command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "counters.h"
#include "fake_sys_calls.h"
#include "temp_dir.h"

namespace nubrix {
namespace {

using testing::endsByExit;
using testing::fail;
using testing::FakeSysCalls;

int run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size());
  for (std::string& argument : arguments) argv.push_back(argument.data());
  return runCommand(static_cast<int>(argv.size()), argv.data());
}

class CommandTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  const std::string path_ = dir_.write("notes", "one\ntwo\nthree\n");
};

TEST_F(CommandTest, ACountedRunPrintsOneLineAndClosesTheFileOnReturn) {
  for (const auto& [flag, line] : {std::pair<std::string, std::string>{"-c", "14\n"}, {"-l", "3\n"}, {"-c=0", ""}}) {
    FakeSysCalls fake;
    EXPECT_EQ(run({"nubrix", flag, path_}), 0);
    EXPECT_EQ(fake.written[STDOUT_FILENO], line) << flag;
    EXPECT_EQ(fake.written[STDERR_FILENO], "") << flag;
    EXPECT_EQ(fake.closeCalls, 1) << flag;
    // Only the line count reads, and only it says how: -c makes no call beyond what it needs.
    EXPECT_EQ(fake.fadviseAdvice, flag == "-l" ? std::vector<int>{POSIX_FADV_SEQUENTIAL} : std::vector<int>{}) << flag;
  }
}

// Each count's calls in the order made. The read-ahead advice is given before the first read, the reads it is
// for: given after the count it would change nothing, and the count would be the same.
TEST_F(CommandTest, EachCountMakesItsCallsInOrderAndAdvisesReadAheadBeforeTheFirstRead) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"-c", {"open", "fstat", "write", "close"}},
      {"-l", {"open", "fadvise", "mmap", "read", "read", "write", "close"}},
  };
  for (const auto& [flag, calls] : cases) {
    releaseReadBufferForTesting();  // so that the line count maps its buffer afresh
    FakeSysCalls fake;
    EXPECT_EQ(run({"nubrix", flag, path_}), 0);
    EXPECT_EQ(fake.calls, calls) << flag;
  }
}

// The read-ahead advice is advice: whatever it fails with (a pipe, a file system without read-ahead), the
// count is the same and nothing is reported.
TEST_F(CommandTest, ALineCountIgnoresAFailedReadAheadAdvice) {
  for (const int error : {ESPIPE, EINVAL, EBADF}) {
    FakeSysCalls fake;
    fake.fadvises = {fail(error)};
    EXPECT_EQ(run({"nubrix", "-l", path_}), 0);
    EXPECT_EQ(fake.written[STDOUT_FILENO], "3\n") << error;
    EXPECT_EQ(fake.written[STDERR_FILENO], "") << error;
    EXPECT_TRUE(fake.fadvises.empty()) << "the advice was given";
  }
}

// Each failed file operation ends the run with its own operation and reason, named as on x86-64 whatever the
// target's numbering, and even for errors that the table has no text for.
TEST_F(CommandTest, FailedFileOperationsReachTheFatalReportWithTheirOwnReason) {
  struct Case {
    const char* flag;
    std::deque<testing::Step> FakeSysCalls::*calls;
    int errnum;
    std::string message;
  };
  std::vector<Case> cases = {
      {"-c", &FakeSysCalls::opens, EACCES, "open " + path_ + ": permission denied"},
      {"-l", &FakeSysCalls::opens, ELOOP, "open " + path_ + ": too many levels of symbolic links"},
      {"-c", &FakeSysCalls::opens, ENAMETOOLONG, "open " + path_ + ": file name too long"},
      {"-c", &FakeSysCalls::fstats, EOVERFLOW, "stat " + path_ + ": value too large for defined data type"},
      {"-c", &FakeSysCalls::fstats, 0, "stat " + path_ + ": errno 0"},
      {"-l", &FakeSysCalls::reads, EIO, "read " + path_ + ": input/output error"},
      {"-l", &FakeSysCalls::reads, EDEADLOCK, "read " + path_ + ": resource deadlock avoided"},
      {"-l", &FakeSysCalls::reads, EHWPOISON, "read " + path_ + ": errno 133"},
  };
#ifdef EPROCLIM  // sparc: 67, which is another error's number on x86-64
  cases.push_back({"-l", &FakeSysCalls::reads, EPROCLIM, "read " + path_ + ": errno " + std::to_string(EPROCLIM)});
#endif
#ifdef EINIT  // mips
  cases.push_back({"-c", &FakeSysCalls::opens, EINIT, "open " + path_ + ": errno " + std::to_string(EINIT)});
#endif
  for (const Case& c : cases) {
    FakeSysCalls fake;
    (fake.*c.calls) = {fail(EINTR), fail(c.errnum)};  // the interruption is retried, the error is not
    EXPECT_TRUE(endsByExit(fake, 1, "error: " + c.message + "\n", [&] {
      run({"nubrix", c.flag, path_});
    })) << c.message;
    EXPECT_EQ(fake.writevCalls, 1) << "the report is one request: " << c.message;
  }
}

TEST_F(CommandTest, AReadErrorAfterDataDiscardsThePartialCount) {
  FakeSysCalls fake;
  fake.reads = {testing::accept(0), fail(ENXIO)};  // the first read delivers the whole file
  EXPECT_TRUE(endsByExit(fake, 1, "error: read " + path_ + ": no such device or address\n", [&] {
    run({"nubrix", "-l", path_});
  }));
}

// Runs that end before a file is counted, each with its own status and text on standard error.
TEST_F(CommandTest, RunsThatEndEarlyExitWithTheirStatusAndMessage) {
  const std::string usage = "Usage of prog:\n  -c\tprint the byte counts\n  -l\tprint the line counts\n";
  const std::string fileName = "nubrix [flags] filename\n";
  const std::pair<std::vector<std::string>, std::pair<int, std::string>> cases[] = {
      {{"prog", "-h", path_}, {0, usage}},
      {{"prog", "-help"}, {0, usage}},
      {{"prog", "-x", path_}, {2, "flag provided but not defined: -x\n" + usage}},
      {{"prog", "-l=maybe", path_}, {2, "invalid boolean value \"maybe\" for -l: parse error\n" + usage}},
      {{"prog", "-c"}, {1, fileName + usage}},
      {{"prog", "-l", ""}, {1, fileName + usage}},
      {{}, {1, fileName + "Usage of :\n  -c\tprint the byte counts\n  -l\tprint the line counts\n"}},
  };
  for (const auto& c : cases) {
    FakeSysCalls fake;
    EXPECT_TRUE(endsByExit(fake, c.second.first, c.second.second, [&] { run(c.first); })) << c.second.second;
  }
}

// Every read asks for the whole 32768-byte buffer, from the first to the one that finds the end.
TEST_F(CommandTest, ALineCountReadsInWholeBuffers) {
  const std::string path = dir_.write("long", std::string(70000, '\n'));
  FakeSysCalls fake;
  EXPECT_EQ(run({"nubrix", "-l", path}), 0);
  EXPECT_EQ(fake.written[STDOUT_FILENO], "70000\n");
  EXPECT_EQ(fake.readSizes, (std::vector<std::size_t>(4, 32768)));  // 32768 + 32768 + 4464 + the end
}

}  // namespace
}  // namespace nubrix
