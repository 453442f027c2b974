// SPDX-License-Identifier: MIT
#include "errno_reason.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "temp_dir.h"

namespace nubrix {
namespace {

std::string reason(ErrorNumber error) {
  LineBuffer out;
  appendErrnoReason(out, error);
  return std::string(out.view());
}

// Errors are named, not numbered: the target's number for a name differs between architectures.
TEST(ErrnoReason, TableRows) {
  const std::pair<int, const char*> rows[] = {
      {EPERM, "operation not permitted"},
      {ENOENT, "no such file or directory"},
      {EACCES, "permission denied"},
      {EISDIR, "is a directory"},
      {ENOSPC, "no space left on device"},
      {ENAMETOOLONG, "file name too long"},
      {ELOOP, "too many levels of symbolic links"},
      {ENOMSG, "no message of desired type"},
      {EBADSLT, "invalid slot"},
      {EBFONT, "bad font file format"},
      {EDOTDOT, "RFS specific error"},
      {ELIBSCN, ".lib section in a.out corrupted"},
      {ESTALE, "stale NFS file handle"},
      {EDQUOT, "disk quota exceeded"},
      {ERFKILL, "operation not possible due to RF-kill"},
  };
  for (const auto& [name, text] : rows) EXPECT_EQ(reason(errorNumberOf(name)), text) << name;
}

// Aliases, and EDEADLOCK where it is a number of its own (mips, powerpc, sparc), take their error's row.
TEST(ErrnoReason, AliasesReadAsTheErrorTheyName) {
  EXPECT_EQ(reason(errorNumberOf(EWOULDBLOCK)), "resource temporarily unavailable");
  EXPECT_EQ(reason(errorNumberOf(ENOTSUP)), "operation not supported");
  EXPECT_EQ(reason(errorNumberOf(EDEADLOCK)), "resource deadlock avoided");
}

#if defined(__GLIBC__)
// An oracle for every row, reached through the names: glibc's own description of each error, first letter
// lowered, but for the rows where the table keeps its own wording (EDOTDOT keeps its capitals; glibc now
// calls ESTALE "Stale file handle") and EHWPOISON, which is past the table's end.
TEST(ErrnoReason, EveryRowIsTheCLibraryTextWithItsFirstLetterLowered) {
  const std::pair<int, const char*> names[] = {
#define NUBRIX_NAME(name, number, reason) {name, #name},
      NUBRIX_X86_64_ERRORS(NUBRIX_NAME)
#undef NUBRIX_NAME
  };
  for (const auto& [name, spelling] : names) {
    if (name == EDOTDOT || name == ESTALE || name == EHWPOISON) continue;
    std::string expected = std::strerror(name);
    expected[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(expected[0])));
    EXPECT_EQ(reason(errorNumberOf(name)), expected) << spelling;
  }
}
#endif

TEST(ErrnoReason, NumbersWithoutATextNameTheNumber) {
  EXPECT_EQ(reason(ErrorNumber::ofX86_64(0)), "errno 0");
  EXPECT_EQ(reason(ErrorNumber::ofX86_64(41)), "errno 41");
  EXPECT_EQ(reason(ErrorNumber::ofX86_64(58)), "errno 58");
  EXPECT_EQ(reason(ErrorNumber::ofX86_64(133)), "errno 133");
  EXPECT_EQ(reason(ErrorNumber::ofX86_64(4095)), "errno 4095");
  EXPECT_EQ(reason(errorNumberOf(EHWPOISON)), "errno 133");  // x86-64's number, whatever the target's
}

// An error x86-64 lacks is printed by the target's number, even where that number is a row of the table.
TEST(ErrnoReason, AnErrorOnlyTheTargetHasNeverBorrowsARow) {
  EXPECT_EQ(reason(ErrorNumber::ofTargetOnly(67)), "errno 67");  // sparc's EPROCLIM; 67 is ENOLINK here
  EXPECT_EQ(reason(ErrorNumber::ofTargetOnly(2)), "errno 2");
  EXPECT_EQ(reason(ErrorNumber::ofTargetOnly(1)), "errno 1");  // the least a target's own number can be
#ifdef EPROCLIM
  EXPECT_EQ(reason(errorNumberOf(EPROCLIM)), "errno " + std::to_string(EPROCLIM));
  EXPECT_EQ(reason(errorNumberOf(ERREMOTE)), "errno " + std::to_string(ERREMOTE));
#endif
#ifdef EINIT
  EXPECT_EQ(reason(errorNumberOf(EINIT)), "errno " + std::to_string(EINIT));
  EXPECT_EQ(reason(errorNumberOf(EREMDEV)), "errno " + std::to_string(EREMDEV));
#endif
}

// The error number that `provoke` leaves in errno, from a child process, which may change its user and limits:
// the kernel's number as the system call returned it, in the target's numbering.
int kernelsErrno(const std::function<void()>& provoke) {
  const pid_t child = fork();
  if (child == 0) {
    errno = 0;
    provoke();
    _exit(errno);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  return WEXITSTATUS(status);
}

// The reasons of the errors a file operation of the tool meets, each provoked for real, so that the number the
// kernel returns (under qemu-user, qemu's translation of the build machine's) is the one that must read as its
// name: the target's <errno.h> and the kernel could disagree, or the translation by name miss the number.
TEST(ErrnoReason, ErrorsTheKernelReturnsReadAsTheirNames) {
  testing::TempDir dir;
  const std::string file = dir.write("file", "x\n");
  const std::string unreadable = dir.write("unreadable", "");
  ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
  const std::string loop = dir.pathOf("loop");
  ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
  const std::string socketPath = dir.pathOf("socket");
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const auto opening = [](const std::string& path, int flags) {
    return [path, flags] { (void)open(path.c_str(), flags); };
  };
  struct Case {
    const char* name;
    std::function<void()> provoke;
    const char* reason;
  };
  const Case cases[] = {
      {"ENOENT", opening(dir.pathOf("missing"), O_RDONLY), "no such file or directory"},
      {"EACCES",
       [&unreadable] {
         // Root is never refused, so the child gives up root first.
         if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                                setresuid(65534, 65534, 65534) != 0)) {
           _exit(255);
         }
         (void)open(unreadable.c_str(), O_RDONLY);
       },
       "permission denied"},
      {"ENOTDIR", opening(file + "/", O_RDONLY), "not a directory"},
      {"EISDIR",
       [&dir] {
         char byte = 0;
         [[maybe_unused]] const ssize_t got = read(open(dir.path().c_str(), O_RDONLY), &byte, 1);
       },
       "is a directory"},
      {"ENAMETOOLONG", opening(dir.pathOf(std::string(300, 'n')), O_RDONLY), "file name too long"},
      {"ELOOP", opening(loop, O_RDONLY), "too many levels of symbolic links"},
      {"ENXIO", opening(socketPath, O_RDONLY), "no such device or address"},
      {"EMFILE",
       [&file] {
         const rlimit none = {0, 0};
         if (setrlimit(RLIMIT_NOFILE, &none) == 0) (void)open(file.c_str(), O_RDONLY);
       },
       "too many open files"},
      {"EFBIG",
       [&file] {
         // A write past the file-size limit fails with EFBIG where SIGXFSZ does not end the process first.
         const int fd = open(file.c_str(), O_WRONLY);
         const rlimit oneByte = {1, 1};
         if (fd >= 0 && signal(SIGXFSZ, SIG_IGN) != SIG_ERR && setrlimit(RLIMIT_FSIZE, &oneByte) == 0) {
           [[maybe_unused]] const ssize_t wrote = pwrite(fd, "x", 1, 1);
         }
       },
       "file too large"},
  };
  for (const Case& c : cases) {
    const int number = kernelsErrno(c.provoke);
    EXPECT_EQ(reason(errorNumberOf(number)), c.reason) << c.name << ", the kernel's errno " << number;
  }
  close(listener);
}

}  // namespace
}  // namespace nubrix
