#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and tests the cross targets named (all of them by default), several at once where the machine has
# the cores, each with its own workflow preset (test-<target>) and log. Prints one line per target: how the
# tool is linked, its control-flow protection, the newline kernels its tests ran, the test count and the
# time taken. Fails if any target fails, after printing that target's log.
# usage: run_cross_tests.sh [TARGET...]
set -uo pipefail
cd "$(dirname "$0")/.."
targets=("$@")
((${#targets[@]} > 0)) || targets=(i686 aarch64 armel armhf mips64el mipsel ppc64el riscv64 s390x sparc64)
logs=build/cross-logs
mkdir -p "$logs"
# Each build runs up to four compilers at once, but configuring, linking and the emulated tests run one
# program at a time, so a target keeps about three cores busy.
concurrent=$(($(nproc) / 3))
((concurrent >= 1)) || concurrent=1

run_one() {
  local target=$1 start status
  start=$(date +%s)
  cmake --workflow --preset "test-$target" >"$logs/$target.log" 2>&1
  status=$?
  echo "exit $status after $(($(date +%s) - start)) s" >>"$logs/$target.log"
}
export -f run_one
export logs
printf '%s\n' "${targets[@]}" | xargs -P "$concurrent" -I{} bash -c 'run_one {}'

failed=0
printf '%-9s %-12s %-18s %-18s %-18s %s\n' target "link mode" "control flow" "kernels tested" tests time
for target in "${targets[@]}"; do
  log=$logs/$target.log
  last=$(tail -n 1 "$log")
  link=$(sed -n 's/.*nubrix: the tool links against [a-z]* as a \(.*\)$/\1/p' "$log" | head -n 1)
  protection=$(sed -n 's/.*full RELRO, \(.*\) control-flow protection.*/\1/p' \
    "build/$target/Testing/Temporary/LastTest.log" 2>/dev/null | head -n 1)
  kernels=$(sed -n 's/.*newline kernels tested: \([^;]*\);.*/\1/p' "build/$target/Testing/Temporary/LastTest.log" 2>/dev/null | head -n 1)
  tests=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2 run, \1 failed/p' "$log" | tail -n 1)
  printf '%-9s %-12s %-18s %-18s %-18s %s\n' "$target" "${link:-?}" "${protection:-?}" "${kernels:-?}" "${tests:-none}" \
    "${last#exit * after }"
  if [[ "$last" != "exit 0 "* ]]; then
    failed=1
    echo "--- $target failed; its log:"
    cat "$log"
  fi
done
exit "$failed"
