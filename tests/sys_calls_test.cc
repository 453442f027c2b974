// SPDX-License-Identifier: MIT
#include "sys_calls.h"

#include <gtest/gtest.h>

namespace nubrix {
namespace {

// Installs a copy of the real table, checks that null brings the real one back, then reinstates
// whichever table was active before.
TEST(SysCalls, InstallingNothingPutsTheRealTableBack) {
  SysCalls other = realSysCalls();
  const SysCalls* const before = &sys();
  setSysCallsForTesting(&other);
  EXPECT_EQ(&sys(), &other);
  setSysCallsForTesting(nullptr);
  EXPECT_EQ(&sys(), &realSysCalls());
  setSysCallsForTesting(before);
}

}  // namespace
}  // namespace nubrix
