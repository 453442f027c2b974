#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bash completion offers the flags while flags may come, file names after them, and nothing once a
# file name has been given (later arguments are ignored by nubrix).
set -euo pipefail
source "$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
touch -- notes.txt -dashed
failed=0
complete_line() {  # complete_line WORD... : completes the last word
  COMP_WORDS=(nubrix "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  _nubrix
  printf '%s\n' "${COMPREPLY[@]}" | sort | xargs
}
expect() {
  local want=$1
  shift
  local got
  got=$(complete_line "$@")
  if [ "$got" != "$want" ]; then
    echo "FAIL: nubrix $*<TAB> gave [$got], expected [$want]"
    failed=1
  fi
}
expect "-- -c -h -l" -
expect "-c" -c
expect "-dashed notes.txt" -l ""
expect "notes.txt" -l no
expect "-dashed" -- -d
expect "" notes.txt ""
expect "" -c notes.txt -
[ "$failed" -eq 0 ] && echo "completion: all cases pass"
exit "$failed"
