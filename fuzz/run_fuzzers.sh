#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzzers and runs each for SECONDS (default 30) on a copy of its committed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
for target in command_line quote newline_kernel; do
  mkdir -p "$work/$target"
  cp fuzz/corpus/$target/* "$work/$target/"
  echo "== ${target}_fuzzer for ${seconds}s"
  status=0
  (cd "$work" && "$OLDPWD/build/fuzz/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len=4096 \
    -print_final_stats=1 "$work/$target" >"$work/$target.log" 2>&1) || status=$?
  grep -E '^stat::number_of_executed_units|ERROR|SUMMARY|Test unit written' "$work/$target.log" || true
  if [ "$status" -ne 0 ]; then
    echo "${target}_fuzzer failed (status $status); its log:"
    tail -40 "$work/$target.log"
    failed=1
  fi
done
exit "$failed"
