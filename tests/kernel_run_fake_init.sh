#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# shellcheck shell=dash  # busybox sh, an ash
# A made-up init for the kernel runner's self-tests (kernel_run_*, booted with rdinit= and named to the runner
# as a plain program so that it is in the initramfs): it prints what tests/kernel_init.sh prints for a run
# whose test programs list no test, but for the one thing that the case, the kernel parameter nubrix_case,
# gets wrong: failed_in_summary (a failure in the summary alone), result_missing (the plain program's result
# left out of the results and the summary), skip_without_reason, no_uname.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
# The kernel hands the parameter nubrix_case to init as an environment variable.
# shellcheck disable=SC2154
[ "$nubrix_case" = no_uname ] || echo "nubrix-uname: $(uname -r -m)"
while read -r kind path _; do
  [ "$kind" = gtest ] && echo "nubrix-listed: $path 0"
done </nubrix/programs
passed=1 failed=0 skipped=0
case "$nubrix_case" in
  failed_in_summary) echo "nubrix-test: PASS ${0##*/} (0.01 s)"; passed=2 failed=1 ;;
  result_missing) ;;
  skip_without_reason) echo "nubrix-test: SKIP ${0##*/} (0.01 s)"; skipped=1 ;;
  *) echo "nubrix-test: PASS ${0##*/} (0.01 s)"; passed=2 ;;
esac
echo "nubrix-test: PASS the tool counts 600000 lines past its switch point (0.01 s)"
echo "nubrix-summary: $passed passed, $failed failed, $skipped skipped"
poweroff -f
