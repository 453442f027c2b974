#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures the project where no GoogleTest can be found (find_package disabled, no sources where they are
# looked for): configure must fail with one error, whose one line names the package to install, and claim no
# GoogleTest built.
# usage: googletest_missing_test.sh CMAKE SOURCE_DIR WORK_DIR
set -euo pipefail
cmake=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
status=0
output=$("$cmake" -S "$source" -B "$work/build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DNUBRIX_GOOGLETEST_SOURCE_DIR="$work/no-googletest" 2>&1) || status=$?
echo "$output"
echo "--- configure exited with status $status"
failed=0
[ "$status" != 0 ] || { echo "FAIL: configure succeeded without GoogleTest"; failed=1; }
errors=$(grep -c '^CMake Error' <<<"$output" || true)
[ "$errors" = 1 ] || { echo "FAIL: configure printed $errors CMake errors, not 1"; failed=1; }
grep -q "^ *nubrix: the tests need GoogleTest, .*: install the package libgtest-dev (" <<<"$output" ||
  { echo "FAIL: configure did not name the package libgtest-dev in one line"; failed=1; }
! grep -q 'GoogleTest built from' <<<"$output" || { echo "FAIL: configure says it built GoogleTest"; failed=1; }
[ "$failed" = 0 ] && echo "configure without GoogleTest stopped with one error naming libgtest-dev"
