// SPDX-License-Identifier: MIT
#include "file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace nubrix {
namespace {

// Pins down the text appendFileErrorText puts in a LineBuffer: operation, path, a colon and the
// reason, which is either an errno text or "short write". Each case names only the FileError
// fields it needs; the others keep their defaults.
TEST(FileErrorText, NamesTheOperationThePathUnchangedAndTheReason) {
  LineBuffer out;
  appendFileErrorText(out, {.operation = "open", .path = "a b:c\x01\"d\"", .errnum = errorNumberOf(ENOENT)});
  EXPECT_EQ(out.view(), "open a b:c\x01\"d\": no such file or directory");
}

TEST(FileErrorText, AWriteWithoutProgressIsAShortWrite) {
  LineBuffer out;
  appendFileErrorText(out, {.operation = "write", .path = "/dev/stdout", .shortWrite = true});
  EXPECT_EQ(out.view(), "write /dev/stdout: short write");
}

TEST(FileErrorText, HoldsPathsLongerThanTheInlineStorage) {
  const std::string longPath(100000, 'p');
  LineBuffer out;
  // 41 has no text of its own, so the reason falls back to the number.
  appendFileErrorText(out, {.operation = "stat", .path = longPath, .errnum = ErrorNumber::ofX86_64(41)});
  EXPECT_EQ(out.view(), "stat " + longPath + ": errno 41");
}

}  // namespace
}  // namespace nubrix
