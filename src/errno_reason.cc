// SPDX-License-Identifier: MIT
#include "errno_reason.h"

#include "error_table.h"

namespace nubrix {
namespace {

// Reasons are kept for the numbers 0 to 132; a number without an error (0, 41, 58) has no text.
constexpr int kRowCount = 133;

struct ReasonRows {
  const char* text[kRowCount] = {};
};

constexpr ReasonRows reasonRowsOfTheErrorTable() {
  ReasonRows rows;
// EHWPOISON (133) fails the test, so its number never indexes past the last row. Numbers that the
// table skips keep the null from the initializer.
#define NUBRIX_ROW(name, number, reason) \
  if constexpr ((number) < kRowCount) rows.text[number] = (reason);
  NUBRIX_X86_64_ERRORS(NUBRIX_ROW)
#undef NUBRIX_ROW
  return rows;
}

constexpr ReasonRows kReasons = reasonRowsOfTheErrorTable();

constexpr int textRowCount() {
  int count = 0;
  for (const char* text : kReasons.text) count += text != nullptr ? 1 : 0;
  return count;
}
// 133 rows less 3 gives 130. Two entries sharing a number would overwrite one another and lower
// the count too.
static_assert(textRowCount() == kRowCount - 3, "every number from 1 to 132 but 41 and 58 has a text");

}  // namespace

void appendErrnoReason(LineBuffer& out, ErrorNumber error) {
  const int number = error.number();
  // number() drops the mark of a target-only error, so that has to be tested first:
  // ofTargetOnly(72) would otherwise read row 72, "multihop attempted", instead of giving "errno
  // 72".
  if (!error.targetOnly() && number >= 0 && number < kRowCount && kReasons.text[number] != nullptr) {
    out.append(kReasons.text[number]);
    return;
  }
  out.append("errno ");
  out.appendDecimal(number);
}

}  // namespace nubrix
