#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the newline-kernel tests and the tool under qemu-user as another processor model than the build
# machine's: one without AVX2 (Nehalem), one with it (Haswell), one that reports AVX2 but has AVX turned off,
# so that the system saves no YMM registers (Haswell,-avx), and a 32-bit one without SSE2 (pentium2). A
# kernel the processor check wrongly reports as usable dies of SIGILL here, or differs from what the
# compiler's own checks say the processor runs. The tool counts a file past the 2 MiB at which it asks the
# processor, so that its own check (musl's CPUID path on x86-64, glibc's on i686) is the one exercised.
# usage: check_old_cpu.sh QEMU CPU UNIT_TESTS NUBRIX
set -euo pipefail
qemu=$1
cpu=$2
unit_tests=$3
tool=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-old-cpu.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
# qemu warns of every feature of the model that it cannot emulate; none of them is one the kernels use.
quiet() { grep -v "TCG doesn't support requested feature" >&2 || true; }

echo "--- $qemu -cpu $cpu"
"$qemu" -cpu "$cpu" "$unit_tests" --gtest_filter='*Kernel*' --gtest_brief=1 2> >(quiet) || failed=1
# 600000 lines of 5 bytes: 3000000 bytes.
awk 'BEGIN { for (i = 0; i < 600000; i++) print "line" }' >"$work/lines"
got=$("$qemu" -cpu "$cpu" "$tool" -l "$work/lines" 2> >(quiet)) || { echo "FAIL: the tool failed"; failed=1; }
if [ "${got:-}" = 600000 ]; then
  echo "nubrix -l counted 600000 lines"
else
  echo "FAIL: nubrix -l printed '${got:-}', not 600000"
  failed=1
fi
exit "$failed"
