#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the fuzzers and runs each for SECONDS (default 30) on a copy of its committed corpus. A fuzzer is one
# process on one core, so as many run at once as there are cores: each still has a core to itself for all its
# SECONDS on an otherwise idle machine.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
targets=(command_line quote newline_kernel)
cores=$(nproc)

# fuzz TARGET: runs it, and writes its exit status beside its log.
fuzz() {
  local target=$1 status=0
  mkdir -p "$work/$target"
  cp fuzz/corpus/$target/* "$work/$target/"
  (cd "$work" && "$OLDPWD/build/fuzz/fuzz/${target}_fuzzer" -max_total_time="$seconds" -max_len=4096 \
    -print_final_stats=1 "$work/$target" >"$work/$target.log" 2>&1) || status=$?
  echo "$status" >"$work/$target.status"
}
running=0
for target in "${targets[@]}"; do
  if ((running >= cores)); then
    wait -n || true  # a fuzzer that failed reports it below, from its status file
    running=$((running - 1))
  fi
  fuzz "$target" &
  running=$((running + 1))
done
wait || true

failed=0
for target in "${targets[@]}"; do
  echo "== ${target}_fuzzer for ${seconds}s"
  grep -E '^stat::number_of_executed_units|ERROR|SUMMARY|Test unit written' "$work/$target.log" || true
  status=$(cat "$work/$target.status" 2>/dev/null || echo "none")
  if [ "$status" != 0 ]; then
    echo "${target}_fuzzer failed (status $status); its log:"
    tail -40 "$work/$target.log"
    failed=1
  fi
done
exit "$failed"
