// SPDX-License-Identifier: MIT
#include "input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "fake_sys_calls.h"
#include "temp_dir.h"

namespace nubrix {
namespace {

using testing::fail;
using testing::FakeSysCalls;

// A small file of known contents, removed at the end of the test.
class InputFileTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kContents = "first\nsecond\n";
  testing::TempDir dir_;
  // Members are initialized in declaration order, so dir_ must stay above path_, whose initializer
  // writes the file into it.
  const std::string path_ = dir_.write("input", kContents);
};

// Read-only, closed across exec, and never the controlling terminal, even if the name is a terminal's.
TEST_F(InputFileTest, OpensReadOnlyCloseOnExecAndNeverAsControllingTerminal) {
  FakeSysCalls fake;
  // One scripted interruption makes open try twice, so openFlags below must hold two entries.
  // Comparing both shows that the retry passes the same flags as the first attempt.
  fake.opens = {fail(EINTR)};
  const Fallible<InputFile> opened = InputFile::open(path_.c_str());
  ASSERT_FALSE(opened.error);
  const int expected = O_RDONLY | O_CLOEXEC | O_NOCTTY;
  EXPECT_EQ(fake.openFlags, (std::vector<int>{expected, expected}));
}

// EINTR is retried inside open, size and read, so the caller sees only the final result. Two
// failures in a row for open and read show that the retry is a loop and not a single second
// attempt.
TEST_F(InputFileTest, RepeatsInterruptedCallsAndReportsTheRest) {
  FakeSysCalls fake;
  fake.opens = {fail(EINTR), fail(EINTR)};
  fake.fstats = {fail(EINTR)};
  fake.reads = {fail(EINTR), fail(EINTR)};
  Fallible<InputFile> opened = InputFile::open(path_.c_str());
  ASSERT_FALSE(opened.error);
  InputFile& f = opened.value;

  const Fallible<std::int64_t> size = f.size();
  ASSERT_FALSE(size.error);
  EXPECT_EQ(size.value, static_cast<std::int64_t>(kContents.size()));

  std::array<std::byte, 64> buffer{};
  const ReadResult first = f.read(buffer);
  EXPECT_EQ(first.status, ReadStatus::more);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(buffer.data()), first.count), kContents);
  // The first read took the whole file, so this one gets zero bytes, which is reported as the end
  // and not as an error.
  const ReadResult second = f.read(buffer);
  EXPECT_EQ(second.status, ReadStatus::end);
  EXPECT_EQ(second.count, 0u);
  // Empty queues prove that each scripted failure was really met. Without this check the test
  // would also pass if the calls never reached the fake.
  EXPECT_TRUE(fake.opens.empty() && fake.fstats.empty() && fake.reads.empty());
}

// Errors other than EINTR are not retried: one scripted failure is enough to make each operation
// fail. The stat and read failures are set on a file that opened normally, so they are tested
// apart from open.
TEST_F(InputFileTest, FailuresCarryTheOperationTheNameAsGivenAndTheErrorNumber) {
  FakeSysCalls fake;
  fake.opens = {fail(EMFILE)};
  const Fallible<InputFile> refused = InputFile::open(path_.c_str());
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->operation, "open");
  EXPECT_EQ(refused.error->path, path_);
  EXPECT_EQ(refused.error->errnum, errorNumberOf(EMFILE));

  // The single scripted open failure is used up by now, so this open succeeds.
  Fallible<InputFile> opened = InputFile::open(path_.c_str());
  ASSERT_FALSE(opened.error);
  fake.fstats = {fail(EIO)};
  const Fallible<std::int64_t> size = opened.value.size();
  ASSERT_TRUE(size.error);
  EXPECT_EQ(size.error->operation, "stat");
  EXPECT_EQ(size.error->errnum, errorNumberOf(EIO));

  fake.reads = {fail(ENXIO)};
  std::array<std::byte, 8> buffer{};
  const ReadResult read = opened.value.read(buffer);
  EXPECT_EQ(read.status, ReadStatus::error);
  EXPECT_EQ(read.count, 0u);
  EXPECT_EQ(read.error.operation, "read");
  EXPECT_EQ(read.error.path, path_);
  EXPECT_EQ(read.error.errnum, errorNumberOf(ENXIO));
}

TEST_F(InputFileTest, OpensReadOnlyWithCloseOnExec) {
  Fallible<InputFile> opened = InputFile::open(path_.c_str());
  ASSERT_FALSE(opened.error);
  // The descriptor is the newest one; find it by its flags rather than assuming its number.
  bool found = false;
  // Descriptors 0 to 2 are the standard streams, so the search starts at 3.
  for (int fd = 3; fd < 64 && !found; ++fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[4096];
    const ssize_t length = readlink(link.c_str(), target, sizeof target);
    // readlink does not terminate the target with a NUL, so the comparison relies on the returned
    // length. A number that is not open gives -1 and is skipped.
    if (length <= 0 || std::string_view(target, static_cast<std::size_t>(length)) != path_) continue;
    found = true;
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  }
  EXPECT_TRUE(found);
}

// The file closes its descriptor whatever its number, 0 included, and a failed open closes nothing.
TEST_F(InputFileTest, ClosesItsDescriptorEvenIfItIsZeroAndNothingIfTheOpenFailed) {
  {
    FakeSysCalls fake;
    // The inner block below destroys the refused result before closeCalls is read, so a close made
    // by its destructor would be counted.
    fake.opens = {fail(ENOENT)};
    { const Fallible<InputFile> refused = InputFile::open(path_.c_str()); }
    EXPECT_EQ(fake.closeCalls, 0);
  }
  const int savedStdin = dup(STDIN_FILENO);
  // Checked before stdin is closed, because without a saved copy it could not be restored.
  ASSERT_GE(savedStdin, 0);
  // POSIX hands out the lowest free descriptor, so with 0 closed the next open gets 0.
  close(STDIN_FILENO);
  bool openedAsZero = false;
  bool closedAtTheEnd = false;
  {
    const Fallible<InputFile> opened = InputFile::open(path_.c_str());
    openedAsZero = !opened.error && fcntl(STDIN_FILENO, F_GETFD) >= 0;
  }
  // The file's scope has ended, so descriptor 0 must be invalid again. This has to run before dup2
  // below, which makes 0 valid once more.
  closedAtTheEnd = fcntl(STDIN_FILENO, F_GETFD) < 0 && errno == EBADF;
  dup2(savedStdin, STDIN_FILENO);
  close(savedStdin);
  EXPECT_TRUE(openedAsZero);
  EXPECT_TRUE(closedAtTheEnd);
}

// Linux lets a directory be opened read-only, so the error appears only at the first read.
TEST(InputFile, ReadingADirectoryFailsWithIsADirectory) {
  Fallible<InputFile> opened = InputFile::open("/");
  ASSERT_FALSE(opened.error);
  std::array<std::byte, 8> buffer{};
  const ReadResult read = opened.value.read(buffer);
  EXPECT_EQ(read.status, ReadStatus::error);
  EXPECT_EQ(read.error.errnum, errorNumberOf(EISDIR));
}

}  // namespace
}  // namespace nubrix
