#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every command of README.md's console examples from the repository's root, with the built tool first
# in PATH as "nubrix", and checks that it prints exactly the lines shown under it (standard output and
# standard error together).
# usage: check_readme.sh README BIN_DIR
set -euo pipefail
readme=$(realpath "$1")
bin_dir=$(realpath "$2")
export PATH="$bin_dir:$PATH"
cd "$(dirname "$readme")"
failed=0
checked=0
command=""
expected=""
in_block=0
run() {
  [ -n "$command" ] || return 0
  local got
  got=$(bash -c "$command" 2>&1 || true)
  checked=$((checked + 1))
  if [ "$got" != "$expected" ]; then
    echo "FAIL: this example prints otherwise: \$ $command"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$got") || true
    failed=1
  fi
}
while IFS= read -r line; do
  if [ "$in_block" -eq 0 ]; then
    [ "$line" = '```console' ] && in_block=1
    continue
  fi
  if [ "$line" = '```' ] || [[ $line == '$ '* ]]; then
    run
    command="" expected=""
    [ "$line" = '```' ] && { in_block=0; continue; }
    command=${line#'$ '}
    continue
  fi
  expected+=${expected:+$'\n'}$line
done <"$readme"
[ "$checked" -gt 0 ] || { echo "FAIL: no console examples found in $readme"; exit 1; }
[ "$failed" -eq 0 ] && echo "README: all $checked example commands print what is shown"
exit "$failed"
