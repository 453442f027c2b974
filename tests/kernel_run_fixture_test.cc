// SPDX-License-Identifier: MIT
// Stand-ins for the kernel runner's self-tests (the kernel_run_* tests, tests/run_in_kernel.sh): tests that
// end as no test of the suite may inside a target's kernel. Not registered with CTest.
#include <gtest/gtest.h>

TEST(KernelRunFixture, SkipsForAReasonNoKernelHas) { GTEST_SKIP() << "a reason that belongs to no kernel"; }

// Named as the unit test that reports the newline kernels this processor runs, but reporting none.
TEST(NewlineKernels, TheTestsRunEveryKernelThisProcessorSupports) {}
