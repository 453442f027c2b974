#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A self-test's row: runs a check on one input and requires its verdict. A check fed a bad input must fail it
# (a status other than 0 and 77, the skip) for the reason the row names (a line of its output holding
# REASON), not merely fail; fed a good one, it must pass. Where it cannot judge its input it must skip (77),
# and given arguments it does not take it must refuse them (status 2), each for REASON too.
# usage: expect_check.sh pass|fail|skip|usage REASON CHECK [ARGUMENT...]   (REASON is ignored for pass)
# REASON "row:NAME" is the reason tests/check_failures.txt gives row NAME, "@VERSION@" in it replaced by
# $NUBRIX_VERSION: the table from which the test of its completeness (tests/check_failure_rows.py) reads too.
set -uo pipefail
verdict=$1 reason=$2
shift 2
if [ "$verdict" = fail ] && [[ $reason == row:* ]]; then
  table=$(dirname "$0")/check_failures.txt
  reason=$(awk -F'\t' -v row="${reason#row:}" '$1 == row { print $3; found = 1 } END { exit !found }' "$table") ||
    { echo "FAIL: $table has no row ${reason#row:}"; exit 2; }
  reason=${reason//@VERSION@/${NUBRIX_VERSION:-}}
fi
output=$("$@" 2>&1)
status=$?
echo "$output"
echo "--- $* exited with status $status"
case $verdict in
  pass)
    [ "$status" -eq 0 ] || { echo "FAIL: the check rejected a good input"; exit 1; }
    ;;
  fail)
    [ "$status" -ne 0 ] || { echo "FAIL: the check passed a bad input"; exit 1; }
    # 77 is CTest's skip: a check that skips a bad input lets it through.
    [ "$status" -ne 77 ] || { echo "FAIL: the check skipped a bad input (status 77)"; exit 1; }
    grep -q -F -- "$reason" <<<"$output" || { echo "FAIL: the check failed, but not saying '$reason'"; exit 1; }
    ;;
  skip)
    [ "$status" -eq 77 ] || { echo "FAIL: the check did not skip (status 77)"; exit 1; }
    grep -q -F -- "$reason" <<<"$output" || { echo "FAIL: the check skipped, but not saying '$reason'"; exit 1; }
    ;;
  usage)
    [ "$status" -eq 2 ] || { echo "FAIL: the check did not refuse its arguments (status 2)"; exit 1; }
    grep -q -F -- "$reason" <<<"$output" || { echo "FAIL: the check refused, but not saying '$reason'"; exit 1; }
    ;;
  *)
    echo "usage: expect_check.sh pass|fail|skip|usage REASON CHECK [ARGUMENT...]" >&2
    exit 2
    ;;
esac
echo "the check's verdict is the expected one: $verdict"
