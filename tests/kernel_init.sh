#!/bin/busybox sh
# SPDX-License-Identifier: MIT
# shellcheck shell=dash  # busybox sh, an ash
# The init of the initramfs that tests/run_in_kernel.sh boots: it gives the tests what a Debian system gives
# them (/proc, /dev from devtmpfs with /dev/full, a tmpfs for scratch files at /scratch, a passwd with nobody), then runs
# every test of each test program as CTest runs it (one process a test, --gtest_filter=NAME
# --gtest_also_run_disabled_tests, in the tests' build folder), and each plain test program as it is. The list
# of programs and the tests' working folder are in /nubrix/programs, written by the runner: lines "gtest PATH
# PATTERN" (a --gtest_filter pattern of the tests of PATH to run), "plain PATH", "workdir PATH" and "tool PATH".
# It prints, for the runner to compare with what it asked for: the kernel's release and machine, the number of
# tests each test program lists, a line for each result (a skip with its reason), a line for each program
# started with the qemu-user marker in its environment, one summary line; then it powers the machine off.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# Scratch files go to a tmpfs of their own, not to /tmp: the build tree, and with it the tests at their build
# paths, may itself lie under /tmp, which a tmpfs mounted there would hide.
mount -t tmpfs -o mode=1777 tmpfs /scratch
export TMPDIR=/scratch HOME=/scratch
echo "nubrix-uname: $(uname -r -m)"

passed=0
failed=0
skipped=0
workdir=/
uptime() { read -r now _ </proc/uptime; echo "$now"; }
result() { echo "nubrix-test: $1 $2 ($(awk -v a="$began" -v b="$(uptime)" 'BEGIN { printf "%.2f", b - a }') s)"; }
# The tests allow for qemu-user where NUBRIX_QEMU_USER is set (tests/qemu_user.h); a kernel of the target's own
# is what they are here to be strict on, so the marker, however it came into the environment, is reported.
marker() { [ -z "${NUBRIX_QEMU_USER+set}" ] || echo "nubrix-qemu-user: NUBRIX_QEMU_USER='$NUBRIX_QEMU_USER' for $1"; }
run_one() { # KIND-LABEL PROGRAM ARG...
  label=$1
  shift
  marker "$label"
  began=$(uptime)
  (cd "$workdir" && exec "$@") >/scratch/.nubrix-out 2>&1 </dev/null
  status=$?
  # What shows which newline kernel the auxiliary vector chose, and the processor checks' answers.
  grep -e '^newline kernels tested:' -e ': the tool says' /scratch/.nubrix-out | sed 's/^/nubrix-info: /'
  if [ "$status" -ne 0 ]; then
    failed=$((failed + 1))
    sed 's/^/  | /' /scratch/.nubrix-out
    result FAIL "$label (status $status)"
  elif grep -q '^\[  SKIPPED \]' /scratch/.nubrix-out; then
    skipped=$((skipped + 1))
    grep -v '^\[' /scratch/.nubrix-out | sed 's/^/  | /'
    # GoogleTest prints "FILE:LINE: Skipped" and the reason on the lines after it, up to its "[  SKIPPED ]".
    reason=$(awk '/: Skipped$/ { on = 1; next } on && /^(\[|$)/ { exit } on { printf "%s%s", sep, $0; sep = " " }' \
      /scratch/.nubrix-out)
    echo "nubrix-skip: $label: $reason"
    result SKIP "$label"
  else
    passed=$((passed + 1))
    result PASS "$label"
  fi
}

while read -r kind path pattern; do
  case "$kind" in
    workdir) workdir=$path ;;
    plain) run_one "${path##*/}" "$path" ;;
    gtest)
      # "Suite." lines, then "  Test" lines; parameterised names carry a comment after them.
      marker "${path##*/} --gtest_list_tests"
      began=$(uptime)
      if ! "$path" --gtest_list_tests "--gtest_filter=$pattern" >/scratch/.nubrix-list 2>&1; then
        failed=$((failed + 1))
        sed 's/^/  | /' /scratch/.nubrix-list
        result FAIL "${path##*/} --gtest_list_tests"
        continue
      fi
      awk '/^[^ ]/ { suite = $1 } /^  [^ ]/ { print suite $1 }' /scratch/.nubrix-list >/scratch/.nubrix-names
      echo "nubrix-listed: $path $(grep -c "" /scratch/.nubrix-names)"
      while read -r name; do
        run_one "$name" "$path" "--gtest_filter=$name" --gtest_also_run_disabled_tests
      done </scratch/.nubrix-names
      ;;
  esac
done </nubrix/programs

# Past the point at which the tool asks the processor: its own choice of kernel, from the auxiliary vector.
# The runner made the file of 600000 lines of 5 bytes, 3000000 bytes (busybox's awk takes half a minute here).
tool=$(sed -n 's/^tool //p' /nubrix/programs)
marker "the tool"
began=$(uptime)
got=$("$tool" -l /nubrix/lines 2>&1)
if [ "$got" = 600000 ]; then
  passed=$((passed + 1))
  result PASS "the tool counts 600000 lines past its switch point"
else
  failed=$((failed + 1))
  result FAIL "the tool printed '$got' for 600000 lines"
fi

echo "nubrix-summary: $passed passed, $failed failed, $skipped skipped"
sync
poweroff -f
