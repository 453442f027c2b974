#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the newline-kernel tests and the tool under qemu-user with processors older than the build machine's:
# x86-64 without AVX2 (Nehalem) and 32-bit x86 without SSE2 (Pentium II). There a kernel that the processor
# check wrongly reports as supported dies of SIGILL here, not on a user's machine, and the tests' own view of
# the processor (the compiler's checks) must agree with what the dispatch chose. The tool counts a file past
# the point at which it asks the processor (2 MiB on x86-64, 32 KiB on i686), so that its own check (musl's
# CPUID path on x86-64, glibc's on i686) is the one exercised.
# usage: run_old_cpu_tests.sh X86_64_BUILD_DIR I686_BUILD_DIR
set -euo pipefail
x86_64=$1
i686=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-old-cpu.XXXXXX")
trap 'rm -rf "$work"' EXIT
# 600000 lines of 5 bytes: 3000000 bytes.
awk 'BEGIN { for (i = 0; i < 600000; i++) print "line" }' >"$work/lines"
failed=0
check() {
  local qemu=$1 cpu=$2 build=$3 got
  echo "--- $qemu -cpu $cpu"
  "$qemu" -cpu "$cpu" "$build/tests/nubrix_unit_tests" --gtest_filter='*Kernel*' --gtest_brief=1 || failed=1
  got=$("$qemu" -cpu "$cpu" "$build/nubrix" -l "$work/lines") || { echo "FAIL: the tool failed"; failed=1; }
  if [ "${got:-}" = 600000 ]; then echo "nubrix -l counted 600000 lines"; else echo "FAIL: nubrix -l printed '${got:-}', not 600000"; failed=1; fi
}
check qemu-x86_64-static Nehalem "$x86_64"
check qemu-i386-static pentium2 "$i686"
exit "$failed"
