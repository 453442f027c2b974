#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the manual page's loop over every log file, as a reader would type it, in bash: in a folder with no
# log file it must print nothing (an unmatched pattern stays itself, which no guard would pass on as a file
# name), and in a folder with one it must print that file's size and name.
# usage: man_page_loop_test.sh MAN_PAGE BIN_DIR WORK_DIR
set -euo pipefail
page=$1 work=$3
bin=$(realpath "$2")
export PATH="$bin:$PATH"
# The example as the page shows it: groff's \e is a backslash and \- a minus.
loop=$(sed -n '/^for f in \*\.log; do$/,/^done$/p' "$page" | sed -e 's/\\e/\\/g' -e 's/\\-/-/g')
[ -n "$loop" ] || { echo "FAIL: $page has no loop 'for f in *.log; do' ... 'done'"; exit 1; }
echo "$loop"
rm -rf "$work"
mkdir -p "$work/none" "$work/one"
failed=0
got=$(cd "$work/none" && bash -c "$loop" 2>&1) || { echo "FAIL: the loop failed where no log file matches"; failed=1; }
[ -z "$got" ] || { echo "FAIL: where no log file matches, the loop printed: $got"; failed=1; }
printf 'one\ntwo\n' >"$work/one/a.log"
got=$(cd "$work/one" && bash -c "$loop" 2>&1) || { echo "FAIL: the loop failed over one log file"; failed=1; }
[ "$got" = "8 a.log" ] || { echo "FAIL: over one log file of 8 bytes, the loop printed '$got', not '8 a.log'"; failed=1; }
[ "$failed" = 0 ] && echo "the loop prints nothing where no log file matches, and each log file's size"
exit "$failed"
