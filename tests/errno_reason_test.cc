// SPDX-License-Identifier: MIT
#include "errno_reason.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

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
#define NUBRIX_NAME(name, number) {name, #name},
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

}  // namespace
}  // namespace nubrix
