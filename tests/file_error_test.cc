// SPDX-License-Identifier: MIT
#include "file_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace nubrix {
namespace {

// The text as the fatal report writes it: its pieces, joined.
std::string textOf(const FileError& error) {
  // Declared outside the loop so that pieces that view its text stay valid until they are joined.
  LineBuffer reason;
  std::string text;
  for (const std::string_view piece : fileErrorTextPieces(error, reason)) text += piece;
  return text;
}

TEST(FileErrorText, NamesTheOperationThePathUnchangedAndTheReason) {
  // The control byte and the quotes must come through unescaped.
  EXPECT_EQ(textOf({.operation = "open", .path = "a b:c\x01\"d\"", .errnum = errorNumberOf(ENOENT)}),
            "open a b:c\x01\"d\": no such file or directory");
}

TEST(FileErrorText, AWriteWithoutProgressIsAShortWrite) {
  // No errnum is given: shortWrite alone selects the reason.
  EXPECT_EQ(textOf({.operation = "write", .path = "/dev/stdout", .shortWrite = true}),
            "write /dev/stdout: short write");
}

TEST(FileErrorText, HoldsPathsLongerThanTheInlineStorage) {
  // The expected text holds all 100000 bytes, so a cut would show. Linux on x86-64 names no error
  // 41, hence the bare number as the reason.
  const std::string longPath(100000, 'p');
  EXPECT_EQ(textOf({.operation = "stat", .path = longPath, .errnum = ErrorNumber::ofX86_64(41)}),
            "stat " + longPath + ": errno 41");
}

}  // namespace
}  // namespace nubrix
