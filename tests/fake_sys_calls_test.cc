// SPDX-License-Identifier: MIT
// The harness's own expectations must fail where the code under test goes wrong: endsByExit on each way a run
// can end otherwise than expected, and the exit guard on an exit no test expected, with no fake in place.
#include "fake_sys_calls.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "sys_calls.h"

namespace nubrix::testing {
namespace {

void writeTo(int fd, std::string_view text) { sys().write(fd, text.data(), text.size()); }

// The order of calls is recorded as made, scripted and failing ones too, so that a test can tell which came
// first; calls the fake does not replace are not listed.
TEST(FakeSysCalls, RecordsEachReplacedCallInTheOrderMade) {
  FakeSysCalls fake;
  fake.reads = {fail(EIO)};
  char byte = 0;
  EXPECT_EQ(sys().read(-1, &byte, 1), -1);
  writeTo(STDOUT_FILENO, "7\n");
  sys().fadvise(-1, 0, 0, POSIX_FADV_SEQUENTIAL);
  sys().sigprocmask(SIG_BLOCK, nullptr, nullptr);
  sys().close(-1);
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"read", "write", "fadvise", "close"}));
}

TEST(EndsByExit, PassesARunThatExitsWithTheStatusAndTheTextExpected) {
  FakeSysCalls fake;
  EXPECT_TRUE(endsByExit(fake, 1, "error: x\n", [] {
    writeTo(STDERR_FILENO, "error: x\n");
    sys().exit(1);
  }));
}

TEST(EndsByExit, FailsARunThatEndsAnyOtherWay) {
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* failure;  // part of the failure message
  };
  const Case cases[] = {
      {"another status",
       [] {
         writeTo(STDERR_FILENO, "error: x\n");
         sys().exit(2);
       },
       "exited with status 2 (expected 1)"},
      {"status 0",
       [] {
         writeTo(STDERR_FILENO, "error: x\n");
         sys().exit(0);
       },
       "exited with status 0 (expected 1)"},
      {"another message",
       [] {
         writeTo(STDERR_FILENO, "error: y\n");
         sys().exit(1);
       },
       "standard error \"error: y\n\""},
      {"no message", [] { sys().exit(1); }, "standard error \"\""},
      {"output on standard output",
       [] {
         writeTo(STDOUT_FILENO, "7\n");
         writeTo(STDERR_FILENO, "error: x\n");
         sys().exit(1);
       },
       "standard output \"7\n\""},
      {"a return", [] { writeTo(STDERR_FILENO, "error: x\n"); }, "returned instead of exiting with status 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeSysCalls fake;
    EXPECT_NONFATAL_FAILURE(EXPECT_TRUE(endsByExit(fake, 1, "error: x\n", c.run)), c.failure);
  }
}

TEST(EndsByExit, LetsAnyOtherExceptionThrough) {
  FakeSysCalls fake;
  EXPECT_THROW((void)endsByExit(fake, 1, "", [] { throw std::runtime_error("not an exit"); }), std::runtime_error);
}

// The exit guard is tested in a fresh process: this test program started again for the one test, which
// there (NUBRIX_EXIT_GUARD_PROBE set) exits as a test should never do, with status 0. The guard must turn
// that into the test's failure. Without it the exit would end the probe early with status 0: the very
// run that passes for a finished one.
constexpr const char* kProbe = "NUBRIX_EXIT_GUARD_PROBE";

bool inProbe() { return std::getenv(kProbe) != nullptr; }

void expectTheProbeFailsOnItsExit() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  self[length] = '\0';
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    dup2(output[1], STDERR_FILENO);
    setenv(kProbe, "1", 1);
    execl(self, self, filter.c_str(), "--gtest_color=no", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(output[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  close(output[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the probe's exit(0) was not turned into a failure:\n" << text;
  EXPECT_NE(text.find("Unknown C++ exception thrown in the test body"), std::string::npos) << text;
  EXPECT_NE(text.find("1 FAILED TEST"), std::string::npos) << text;
}

TEST(ExitGuard, AnUnexpectedExitFailsTheTestBeforeAnyFakeIsMade) {
  if (inProbe()) {
    sys().exit(0);
    return;
  }
  expectTheProbeFailsOnItsExit();
}

TEST(ExitGuard, AnUnexpectedExitFailsTheTestAfterAFakeIsGone) {
  if (inProbe()) {
    { const FakeSysCalls fake; }
    sys().exit(0);
    return;
  }
  expectTheProbeFailsOnItsExit();
}

}  // namespace
}  // namespace nubrix::testing
