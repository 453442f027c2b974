#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lists each test that a CTest run skipped, one line "NAME: REASON": the names from CTest's list of the tests
# that did not run in its output (LOG), each reason from the test's output in the build's LastTest.log, its
# first "skipped: " line (the project's skips, tests/CMakeLists.txt) or the line after GoogleTest's "Skipped".
# Prints nothing where nothing was skipped.
# usage: list_skipped_tests.sh LOG LAST_TEST_LOG
set -euo pipefail
names=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$1")
[[ -n "$names" ]] || exit 0
awk -v names="$names" '
  BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
  /^[0-9]+\/[0-9]+ Test: / { name = $3; reason = ""; after = 0; next }
  reason == "" && after { reason = $0 }
  { after = /: Skipped$/ }
  reason == "" && /^skipped: / { reason = substr($0, 10) }
  /^<end of output>$/ && (name in wanted) { found[name] = reason }
  END {
    for (i = 1; i <= n; i++) print list[i] ": " (list[i] in found && found[list[i]] != "" ? found[list[i]] : "(no reason given)")
  }
' "$2" 2>/dev/null || for name in $names; do echo "$name: (no reason given: no $2)"; done
