#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The coverage of src/ by the tests of a coverage build (the "coverage" preset): "reset" zeroes the counters
# before the tests, "report" prints afterwards, for each file of src/, its line coverage with the lines no
# test executed, then its branch coverage, then a summary, all on standard output. CTest runs both, around
# the tests. A map for the next reader, not a gate: the report never fails a run.
# usage: coverage_report.sh reset|report SOURCE_DIR BUILD_DIR
set -euo pipefail
action=$1
source=$2
build=$3

case "$action" in
  reset)
    find "$build" -name '*.gcda' -delete
    ;;
  report)
    if ! command -v gcovr >/dev/null; then
      echo "coverage: gcovr is not installed (package gcovr); no report"
      exit 0
    fi
    # The tool's code is compiled twice, for the unit tests and for the executable the process-level tests
    # run; gcovr adds up both. Branches that only a thrown exception takes exist in the unit tests' build alone.
    data="$build/coverage.json"
    gcovr --root "$source" --filter "$source/src/" --object-directory "$build" --exclude-throw-branches \
      --exclude-unreachable-branches --json "$data" "$build" || {
      echo "coverage: gcovr failed; no report"
      exit 0
    }
    echo "== Lines of src/ (Missing: lines no test executed)"
    gcovr --add-tracefile "$data" --txt
    # Every report goes to standard output: gcovr replaces a file it is given (it removes what is there
    # first), which as root would turn a device such as /dev/null into a regular file.
    echo "== Branches of src/, then the summary"
    gcovr --add-tracefile "$data" --branches --txt --print-summary
    ;;
  *)
    echo "usage: $0 reset|report SOURCE_DIR BUILD_DIR" >&2
    exit 2
    ;;
esac
