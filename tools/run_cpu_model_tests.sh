#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the newline-kernel tests and the tool under qemu-user on processor models with and without each
# optional vector unit: NEON on armhf, the vector facility on s390x, V (RVV 1.0) on riscv64, MSA on mips64el,
# and POWER8 and POWER9 on ppc64el, whose baseline has VSX. The tests find out for themselves what the
# processor runs (they execute one instruction of the unit) and fail unless the dispatch, which reads the
# hardware capabilities, picks the same kernel; here the kernel they report first must also be the one
# expected of the model, so that a unit both sides miss shows. The tool counts a file past the 2 MiB at
# which it asks the processor, so that a kernel chosen wrongly dies of SIGILL here. Models the tests expect
# qemu 7.2 to offer; the named IBM Z models are refused by its TCG, whose "max" reports the facilities as
# its switches set them.
# usage: run_cpu_model_tests.sh [BUILD_ROOT]   (the cross builds in BUILD_ROOT/<target>, default build)
set -euo pipefail
root=${1:-build}
work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-cpu-models.XXXXXX")
trap 'rm -rf "$work"' EXIT
# 600000 lines of 5 bytes: 3000000 bytes.
awk 'BEGIN { for (i = 0; i < 600000; i++) print "line" }' >"$work/lines"

# target qemu triplet model expected-kernel
runs=(
  "armhf arm arm-linux-gnueabihf cortex-a15 neon"
  "armhf arm arm-linux-gnueabihf cortex-a15,neon=off swar"
  "s390x s390x s390x-linux-gnu max zvector"
  "s390x s390x s390x-linux-gnu max,vx=off,vxeh=off swar"
  "riscv64 riscv64 riscv64-linux-gnu rv64,v=true,vext_spec=v1.0 rvv"
  "riscv64 riscv64 riscv64-linux-gnu rv64 swar"
  "mips64el mips64el mips64el-linux-gnuabi64 Loongson-3A4000 msa"
  "mips64el mips64el mips64el-linux-gnuabi64 MIPS64R2-generic swar"
  "ppc64el ppc64le powerpc64le-linux-gnu power8 vsx"
  "ppc64el ppc64le powerpc64le-linux-gnu power9 vsx"
)
failed=0
printf '%-9s %-28s %-10s %s\n' target model kernel result
for run in "${runs[@]}"; do
  read -r target qemu triplet model expected <<<"$run"
  build=$root/$target
  problems=()
  # qemu's s390x "max" warns of every facility its TCG lacks; that is not the test's output.
  log=$("qemu-$qemu-static" -cpu "$model" "$build/tests/nubrix_unit_tests" --gtest_filter='*Kernel*' \
    --gtest_brief=1 2>&1 | grep -v 'not available in the configuration') || problems+=("kernel tests failed")
  kernel=$(sed -n 's/^newline kernels tested: \([^ ;]*\).*/\1/p' <<<"$log")
  [ "$kernel" = "$expected" ] || problems+=("expected $expected")
  got=$("qemu-$qemu-static" -cpu "$model" -L "/usr/$triplet" "$build/nubrix" -l "$work/lines" 2>/dev/null) ||
    problems+=("the tool failed")
  [ "${got:-}" = 600000 ] || problems+=("nubrix -l printed '${got:-}', not 600000")
  result=ok
  if ((${#problems[@]} > 0)); then result=$(IFS=';' && echo "FAIL: ${problems[*]}"); fi
  printf '%-9s %-28s %-10s %s\n' "$target" "$model" "${kernel:-?}" "$result"
  if [ "$result" != ok ]; then
    failed=1
    echo "$log"
  fi
done
exit "$failed"
