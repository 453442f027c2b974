#include "errno_reason.h"

#include <gtest/gtest.h>

#include <string>

#include "file_error.h"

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

TEST(ErrnoReason, NumbersWithoutATextNameTheNumber) {
  EXPECT_EQ(reason(0), "errno 0");
  EXPECT_EQ(reason(41), "errno 41");
  EXPECT_EQ(reason(58), "errno 58");
  EXPECT_EQ(reason(133), "errno 133");
  EXPECT_EQ(reason(4095), "errno 4095");
}

TEST(FileErrorText, NamesTheOperationThePathUnchangedAndTheReason) {
  LineBuffer out;
  appendFileErrorText(out, {.operation = "open", .path = "a b:c\x01\"d\"", .errnum = 2});
  EXPECT_EQ(out.view(), "open a b:c\x01\"d\": no such file or directory");
}

TEST(LineBuffer, GrowsPastItsInlineStorage) {
  const std::string longPath(100000, 'p');
  LineBuffer out;
  appendFileErrorText(out, {.operation = "stat", .path = longPath, .errnum = 41});
  EXPECT_EQ(out.view(), "stat " + longPath + ": errno 41");
}

TEST(LineBuffer, AppendsDecimalsOfEveryMagnitude) {
  LineBuffer out;
  for (const std::int64_t value : {std::int64_t{0}, std::int64_t{9}, std::int64_t{10}, INT64_MAX, INT64_MIN}) {
    out.appendDecimal(value);
    out.append(' ');
  }
  EXPECT_EQ(out.view(), "0 9 10 9223372036854775807 -9223372036854775808 ");
}

}  // namespace
}  // namespace nubrix
