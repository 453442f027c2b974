// SPDX-License-Identifier: MIT
#include "errno_reason.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace nubrix {
namespace {

std::string reason(int errnum) {
  LineBuffer out;
  appendErrnoReason(out, errnum);
  return std::string(out.view());
}

TEST(ErrnoReason, TableRows) {
  const std::pair<int, const char*> rows[] = {
      {1, "operation not permitted"},
      {2, "no such file or directory"},
      {13, "permission denied"},
      {21, "is a directory"},
      {28, "no space left on device"},
      {40, "too many levels of symbolic links"},
      {42, "no message of desired type"},
      {57, "invalid slot"},
      {59, "bad font file format"},
      {73, "RFS specific error"},
      {81, ".lib section in a.out corrupted"},
      {116, "stale NFS file handle"},
      {132, "operation not possible due to RF-kill"},
  };
  for (const auto& [errnum, text] : rows) EXPECT_EQ(reason(errnum), text) << errnum;
}

#if defined(__GLIBC__)
// An oracle for every row: glibc's own descriptions, first letter lowered, but for the rows where the table
// keeps its own wording (73 keeps its capitals; glibc now calls 116 "Stale file handle") and those with none.
TEST(ErrnoReason, EveryRowIsTheCLibraryTextWithItsFirstLetterLowered) {
  for (int errnum = 1; errnum <= 132; ++errnum) {
    if (errnum == 41 || errnum == 58 || errnum == 73 || errnum == 116) continue;
    std::string expected = std::strerror(errnum);
    expected[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(expected[0])));
    EXPECT_EQ(reason(errnum), expected) << errnum;
  }
}
#endif

TEST(ErrnoReason, NumbersWithoutATextNameTheNumber) {
  EXPECT_EQ(reason(0), "errno 0");
  EXPECT_EQ(reason(41), "errno 41");
  EXPECT_EQ(reason(58), "errno 58");
  EXPECT_EQ(reason(133), "errno 133");
  EXPECT_EQ(reason(4095), "errno 4095");
}

}  // namespace
}  // namespace nubrix
