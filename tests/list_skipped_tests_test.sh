#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tests tools/list_skipped_tests.sh, by which CI fails a step that skipped a test, on real CTest runs of a
# project of its own: a run with nothing skipped lists nothing; a run that skips lists every skipped test
# and no other, each with its reason, whether the test said "skipped: REASON" (the project's own skips),
# skipped as GoogleTest does (a "Skipped" line, then the reason), or gave none; and without CTest's log of
# the outputs it still names every skipped test.
# usage: list_skipped_tests_test.sh LISTER CMAKE CTEST WORK
set -euo pipefail
lister=$1 cmake=$2 ctest=$3 work=$4
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work"
mkdir -p "$work/src"

cat >"$work/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(skips NONE)
enable_testing()
add_test(NAME passes COMMAND sh -c "echo fine")
if(WITH_SKIPS)
  add_test(NAME own_skip COMMAND sh -c "echo 'skipped: zsh is not installed (package zsh)'; exit 77")
  add_test(NAME gtest_style_skip COMMAND sh -c "printf 'x_test.cc:12: Skipped\nruns in its own kernel only\n[  SKIPPED ] X.Y (0 ms)\n'")
  add_test(NAME silent_skip COMMAND sh -c "exit 77")
  add_test(NAME passes_too COMMAND sh -c "echo 'skipped: words in a test that ran'")
  set_tests_properties(own_skip silent_skip PROPERTIES SKIP_RETURN_CODE 77)
  set_tests_properties(gtest_style_skip PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
endif()
CMAKE

run() {  # WITH_SKIPS -> the build folder, with CTest's output in its log.txt
  local build=$work/build-$1
  "$cmake" -S "$work/src" -B "$build" -DWITH_SKIPS="$1" >/dev/null
  (cd "$build" && "$ctest" >log.txt 2>&1) || true
  echo "$build"
}

build=$(run OFF)
listed=$(bash "$lister" "$build/log.txt" "$build/Testing/Temporary/LastTest.log")
[ -z "$listed" ] || fail "a run that skipped nothing listed: $listed"

build=$(run ON)
grep -q 'The following tests did not run' "$build/log.txt" || fail "the fixture's run skipped nothing: $(cat "$build/log.txt")"
expected="own_skip: zsh is not installed (package zsh)
gtest_style_skip: runs in its own kernel only
silent_skip: (no reason given)"
listed=$(bash "$lister" "$build/log.txt" "$build/Testing/Temporary/LastTest.log")
[ "$listed" = "$expected" ] || fail "the skips listed as
$listed
and not as
$expected"

listed=$(bash "$lister" "$build/log.txt" "$work/no-such-log")
expected="own_skip: (no reason given: no $work/no-such-log)
gtest_style_skip: (no reason given: no $work/no-such-log)
silent_skip: (no reason given: no $work/no-such-log)"
[ "$listed" = "$expected" ] || fail "without the outputs' log the skips listed as
$listed
and not as
$expected"
echo "skips listed with their reasons; none where nothing was skipped"
