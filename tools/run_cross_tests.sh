#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and tests the cross targets named (all of them by default), several at once where the machine has
# the cores, each with its own workflow preset (test-<target>) and log. Prints one line per target: how the
# tool is linked, its control-flow protection, the test count with the skips, the time taken and the best
# newline kernel on each processor model it ran (the machine's own where it ran on no other); then each
# skipped test with its reason. Fails if any target fails, after printing that target's log. In CI
# (CI=true), whose machine is set up to run every test, a target with a skip fails too, unless the skip is
# one that qemu-user forces (its own stack, address space, descriptors and mappings, which the kernel runs
# test).
# TARGET-kernel runs the test-TARGET-kernel workflow instead: the suite inside the target's own kernel, with
# the checks of the executable and the processor models that only qemu-user offers.
# --kernels runs every target of targets.tsv, each inside its kernel where the table names one (CI's runs).
# usage: run_cross_tests.sh [--kernels | TARGET[-kernel]...]
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
# shellcheck source=tools/targets.sh
source tools/targets.sh
targets=("$@")
if ((${#targets[@]} == 0)) || [[ "$*" == --kernels ]]; then
  mapfile -t targets < <(targets_where runs 'native|qemu-user')
  if [[ "$*" == --kernels ]]; then
    for i in "${!targets[@]}"; do
      [[ -z "$(target_fact "${targets[$i]}" kernel_meta)" ]] || targets[i]=${targets[$i]}-kernel
    done
  fi
fi
((${#targets[@]} > 0)) || { echo "targets.tsv names no cross target" >&2; exit 1; }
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

# The skips that qemu-user forces on the suite, by their reasons (tests/cli_faults_test.cc, tests/cli_test.cc),
# under the names the qemu_user_skips column of targets.tsv gives them.
declare -A qemu_user_skip_reasons=([stack]="qemu-user needs far more stack and address space than the tool"
  [descriptors]="qemu-user opens the tool's executable, which no descriptor is left for"
  [mappings]="under qemu-user, /proc shows qemu's mappings, not the tool's")
failed=0
printf '%-15s %-14s %-18s %-30s %-8s %s\n' target "link mode" "control flow" tests time "best newline kernel per model"
for target in "${targets[@]}"; do
  log=$logs/$target.log
  last=$(tail -n 1 "$log")
  link=$(sed -n 's/.*nubrix: the tool links against \([a-z]*\) as a \([a-z]*\) PIE.*/\1 \2/p' "$log" | head -n 1)
  build=build/${target%-kernel}
  last_test=$build/Testing/Temporary/LastTest.log
  protection=$(sed -n 's/.*full RELRO, \(.*\) control-flow protection.*/\1/p' "$last_test" 2>/dev/null | head -n 1)
  # The kernel runs' verdict lines, and qemu-user's model checks ("--- QEMU -cpu MODEL" before theirs).
  kernels=$(awk '
    /^the best newline kernel on [^ ]+ .* is [a-z0-9]+, as expected$/ {
      model = $0; sub(/^the best newline kernel on [^ ]+ /, "", model); sub(/ is [a-z0-9]+, as expected$/, "", model)
      sub(/^\(default\)$/, "default", model); k = $(NF - 2); sub(/,$/, "", k); print model "=" k; next }
    /^--- .* -cpu / { model = $NF }
    /^the best kernel this model runs is [a-z0-9]+, as expected$/ { k = $8; sub(/,$/, "", k); print model "=" k }
  ' "$last_test" 2>/dev/null | LC_ALL=C sort -u | paste -s -d ' ')
  [[ -n "$kernels" ]] ||
    kernels=$(sed -n 's/.*newline kernels tested: \([^ ;]*\).*/machine=\1/p' "$last_test" 2>/dev/null | head -n 1)
  tests=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\).*/\2 run, \1 failed/p' "$log" | tail -n 1)
  skips=$(bash tools/list_skipped_tests.sh "$log" "$last_test")
  count=0
  [[ -z "$skips" ]] || count=$(grep -c "" <<<"$skips")
  [[ -z "$tests" ]] || tests="$tests, $count skipped"
  printf '%-15s %-14s %-18s %-30s %-8s %s\n' "$target" "${link:-?}" "${protection:-?}" "${tests:-none}" \
    "${last#exit * after }" "${kernels:-?}"
  forced=0 allowed=()
  read -r -a names <<<"$(target_fact "${target%-kernel}" qemu_user_skips)"
  for name in "${names[@]}"; do
    [[ -n "${qemu_user_skip_reasons[$name]:-}" ]] || { echo "targets.tsv: no qemu-user skip is named $name" >&2; exit 1; }
    allowed+=("${qemu_user_skip_reasons[$name]}")
  done
  while IFS= read -r skip; do
    [[ -n "$skip" ]] || continue
    echo "  skipped: $skip"
    for reason in "${allowed[@]}"; do [[ "${skip#*: }" == "$reason" ]] && forced=$((forced + 1)); done
  done <<<"$skips"
  if [[ "$last" != "exit 0 "* ]]; then
    failed=1
    echo "--- $target failed; its log:"
    cat "$log"
  elif [[ "${CI:-}" == true ]] && ((count > forced)); then
    failed=1
    echo "--- $target skipped $((count - forced)) tests that CI's machine is set up to run (above)"
  fi
done
exit "$failed"
