#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs tests/check_old_cpu.sh for every processor model that CTest runs it for, outside CTest: x86-64 without
# AVX2 (Nehalem), with it (Haswell) and with AVX2 present but not usable (Haswell,-avx), and 32-bit x86
# without SSE2 (pentium2). The test and test-i686 presets run the same as CTest tests.
# usage: run_old_cpu_tests.sh X86_64_BUILD_DIR I686_BUILD_DIR
set -euo pipefail
x86_64=$1
i686=$2
check=$(dirname "$0")/../tests/check_old_cpu.sh
failed=0
for cpu in Nehalem Haswell Haswell,-avx; do
  bash "$check" qemu-x86_64-static "$cpu" "$x86_64/tests/nubrix_unit_tests" "$x86_64/nubrix" || failed=1
done
bash "$check" qemu-i386-static pentium2 "$i686/tests/nubrix_unit_tests" "$i686/nubrix" || failed=1
exit "$failed"
