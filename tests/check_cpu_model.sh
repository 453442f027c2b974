#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the newline-kernel tests and the tool under qemu-user as another processor model than the build
# machine's, so that a kernel the processor check wrongly reports as usable dies of SIGILL here, or differs
# from what the tests' own probe of the processor says it runs. The x86 models: one without AVX2 (Nehalem),
# one with it (Haswell), one that reports AVX2 with AVX turned off, so that the system saves no YMM
# registers (Haswell,-avx), and for i686 one without SSE2 (pentium2) and two with it (Nehalem, coreduo).
# The other architectures' models have and lack each vector unit chosen at run time (NEON on armhf, the
# vector facility on s390x, RVV 1.0 on riscv64, MSA on mips64el), and POWER8 and POWER9 run ppc64el's baseline VSX. Given EXPECTED_KERNEL, the
# kernel the tests report first (the best this model runs) must be it, so that a unit that both the dispatch
# and the probe miss shows. The tool counts a file past the point at which it asks the processor, so that
# its own check is the one exercised; a dynamically linked tool finds its loader through QEMU_LD_PREFIX.
# NUBRIX_QEMU_USER tells the tests that they run under qemu-user (tests/qemu_user.h).
# UNIT_TESTS "-" runs the tool alone, for a build whose unit tests are another build's (NUBRIX_UNIT_TESTS).
# usage: check_cpu_model.sh QEMU CPU UNIT_TESTS|- NUBRIX [EXPECTED_KERNEL]
set -euo pipefail
qemu=$1
cpu=$2
unit_tests=$3
tool=$4
expected=${5:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-cpu-model.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
# qemu warns of every feature of the model that it cannot emulate; none of them is one the kernels use.
quiet() { grep -v -e "TCG doesn't support requested feature" -e 'not available in the configuration' >&2 || true; }

echo "--- $qemu -cpu $cpu"
if [ "$unit_tests" = - ]; then
  [ -z "$expected" ] || { echo "FAIL: the best kernel, $expected, is known only from the unit tests"; exit 1; }
else
  "$qemu" -E NUBRIX_QEMU_USER=1 -cpu "$cpu" "$unit_tests" --gtest_filter='*Kernel*' --gtest_brief=1 >"$work/tests.log" 2> >(quiet) ||
    failed=2
  cat "$work/tests.log"
  [ "$failed" = 0 ] || { echo "FAIL: the newline-kernel tests failed on $cpu"; failed=1; }
fi
if [ -n "$expected" ]; then
  kernel=$(sed -n 's/^newline kernels tested: \([^ ;]*\).*/\1/p' "$work/tests.log")
  if [ "$kernel" = "$expected" ]; then
    echo "the best kernel this model runs is $kernel, as expected"
  else
    echo "FAIL: the best kernel this model runs is '$kernel', not $expected"
    failed=1
  fi
fi
# 600000 lines of 5 bytes: 3000000 bytes.
awk 'BEGIN { for (i = 0; i < 600000; i++) print "line" }' >"$work/lines"
got=$("$qemu" -E NUBRIX_QEMU_USER=1 -cpu "$cpu" "$tool" -l "$work/lines" 2> >(quiet)) || { echo "FAIL: the tool failed"; failed=1; }
if [ "${got:-}" = 600000 ]; then
  echo "nubrix -l counted 600000 lines"
else
  echo "FAIL: nubrix -l printed '${got:-}', not 600000"
  failed=1
fi
exit "$failed"
