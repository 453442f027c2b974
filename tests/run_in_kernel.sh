#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a cross target's test programs inside that architecture's own Debian kernel under qemu-system, so that
# error numbers, the stat layout, signal delivery and the auxiliary vector come from that kernel rather than
# from qemu-user's translation onto the build machine's. The kernel (the newest its metapackage names in the
# suite and its security suite, both asked) and busybox-static are Debian packages, fetched into the build
# tree by tools/fetch_debian_packages.sh, which checks them against the signed index; the name, version and
# SHA-256 of each are printed. The initramfs holds the programs at their build-tree paths, every shared
# library that their NEEDED entries name (from the cross sysroot /usr/TRIPLET, with the loader), busybox and
# tests/kernel_init.sh as its init.
# A run passes only where every test listed ran and passed: the guest must say it runs the kernel fetched
# (uname -r -m), each test program must list its tests and the init's results and summary must count
# exactly those, plus the plain programs and the tool's own count of 600000 lines, with none failed and no
# skip but the few this kernel has a reason for (each named below); the qemu-user marker NUBRIX_QEMU_USER
# must not be in a guest's environment; given EXPECTED_KERNEL, the best newline kernel the unit tests find
# on this model must be it, wherever the test that reports it ran (and it must run in the whole suite).
# Fails too on a kernel panic, qemu ending before the summary, or no summary within the time limit.
# usage: run_in_kernel.sh TARGET CPU EXPECTED_KERNEL WORK TRIPLET TESTS_DIR TOOL [--only=PATTERN] GTEST_PROGRAM...
#                         [-- PLAIN_PROGRAM...]
#   TARGET  a target of targets.tsv that names a kernel (aarch64, armhf, ...); CPU is qemu's -cpu value ("" for the
#   machine's default); EXPECTED_KERNEL may be ""; WORK is a folder of the build tree for the packages.
#   --only=PATTERN runs only the tests of the GTEST_PROGRAMs after it that the --gtest_filter PATTERN matches.
# NUBRIX_KERNEL_TESTS, a --gtest_filter pattern, runs only the tests it matches, of every program;
# NUBRIX_KERNEL_APPEND adds kernel parameters; NUBRIX_KERNEL_TIMEOUT is the time limit in seconds (900) of the
# boot and the run, not of the set-up before it. NUBRIX_KERNEL_FETCH replaces tools/fetch_debian_packages.sh
# by a program of the same interface (the runner's own self-tests give it archives made up for them).
# Exits 77, saying why, where qemu-system or the packages cannot be had; in CI (CI=true), whose machine is
# set up to run every kernel, each of these fails the run instead.
set -euo pipefail
target=$1 cpu=$2 expected=$3 work=$4 triplet=$5 tests_dir=$6 tool=$7
shift 7
gtests=() patterns=() plains=() pattern='*'
while (($#)); do
  case "$1" in
    --) shift; plains=("$@"); break ;;
    --only=*) pattern=${1#--only=} ;;
    *) gtests+=("$1") patterns+=("${NUBRIX_KERNEL_TESTS:-$pattern}") ;;
  esac
  shift
done
here=$(cd "$(dirname "$0")" && pwd)
fetch=${NUBRIX_KERNEL_FETCH:-$here/../tools/fetch_debian_packages.sh}
fail() { echo "FAIL: $*"; exit 1; }
skip() {
  [[ "${CI:-}" != true ]] || fail "$* (in CI, whose machine is set up to run this kernel, that is no skip)"
  echo "skipped: $*"
  exit 77
}

# Per target, its row of targets.tsv: the Debian architecture of its programs and of its kernel, the suite,
# the kernel's metapackage, the qemu program and its package, the machine, the console, the machine the
# kernel says it runs on (uname -m), and the skips the kernel has a reason for.
# shellcheck source=tools/targets.sh
source "$here/../tools/targets.sh"
meta=$(target_fact "$target" kernel_meta) || true
[[ -n "$meta" ]] || fail "no kernel run for target $target"
arch=$(target_fact "$target" deb_arch)
kernel_arch=$(target_fact "$target" kernel_arch)
suite=$(target_fact "$target" kernel_suite)
qemu=$(target_fact "$target" qemu_system)
package=$(target_fact "$target" qemu_system_package)
read -r -a machine <<<"$(target_fact "$target" machine)"
machine=(-M "${machine[@]}")
console=$(target_fact "$target" console)
uname_m=$(target_fact "$target" uname_m)
# The skips a kernel has a reason for, "TEST: REASON" as the init reports them; any other skip fails the run.
# pages-over-16k: pages larger than the 16 KiB stack limit two tests set (ppc64el's, 64 KiB).
allowed_skips=()
read -r -a kernel_skips <<<"$(target_fact "$target" kernel_skips)"
for name in "${kernel_skips[@]}"; do
  case $name in
    pages-over-16k)
      allowed_skips+=(
        "HostileLimits.CountsUnderAStackLimitOfSixteenKibibytes: the kernel's pages are larger than a stack limit of 16 KiB"
        "HostileLimits.CountsLinesUnderTheTightestAddressSpaceItStartsIn: counted under the inherited stack limit; the kernel's pages are larger than a stack limit of 16 KiB") ;;
    *) echo "targets.tsv gives $target's kernel a skip of no known name: $name" >&2; exit 2 ;;
  esac
done
command -v "$qemu" >/dev/null || skip "$qemu is not installed (package $package)"
command -v cpio >/dev/null || skip "cpio is not installed (package cpio)"

# The packages, once per build tree (the models of one target share them).
debs="$work/debs"
mkdir -p "$debs"
# The newest kernel the metapackage names in the suite and its security suite, and busybox. What was resolved
# and fetched is recorded with the lookup it answers, and reused for a day, as the fetcher reuses its package
# lists, so that the runs in between ask apt nothing and a new point release's kernel is taken up the next
# day; a record of another lookup, older than a day or naming a package that fails its SHA-256 is removed
# and the lookup made again, and what cannot be had then is not replaced by what was had before.
lookup="kernel $meta for $kernel_arch from $suite and $suite-security; busybox-static for $arch from $suite"
resolve_and_fetch() {
  local newest='' newest_suite='' s v image error="$work/.fetch-error"
  for s in "$suite-security" "$suite"; do
    # A suite that cannot be read is a failure to fetch; one without this architecture (a security suite in
    # long-term support covers a few) or without the metapackage has no kernel to offer.
    if ! v=$(bash "$fetch" --apt "$kernel_arch" "$s" "$debs" apt-cache show --no-all-versions "$meta" 2>"$error") &&
      grep -q '^fetch_debian_packages:' "$error" && ! grep -q "^fetch_debian_packages: $s has no packages for " "$error"; then
      skip "cannot read $s for $kernel_arch: $(tail -n 1 "$error")"
    fi
    v=$(sed -n 's/^Version: //p' <<<"$v" | head -n 1)
    if [[ -z "$v" ]] && grep -q "^fetch_debian_packages: $s has no packages for " "$error"; then
      echo "kernel: $meta in $s: none (the suite has no packages for $kernel_arch)"
    else
      echo "kernel: $meta in $s: ${v:-none}"
    fi
    [[ -n "$v" ]] || continue
    if [[ -z "$newest" ]] || dpkg --compare-versions "$v" gt "$newest"; then
      newest=$v newest_suite=$s
    fi
  done
  [[ -n "$newest" ]] || skip "$meta is in neither $suite nor $suite-security for $kernel_arch"
  image=$(bash "$fetch" --apt "$kernel_arch" "$newest_suite" "$debs" apt-cache depends "$meta=$newest" |
    sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\).*/\1/p' | head -n 1)
  [[ -n "$image" ]] || fail "$meta $newest names no kernel image"
  echo "kernel: $meta $newest ($newest_suite) -> $image"
  kernel_line=$(bash "$fetch" "$kernel_arch" "$newest_suite" "$debs" "$image" 2>"$error") ||
    skip "cannot fetch $image: $(tail -n 1 "$error")"
  busybox_line=$(bash "$fetch" "$arch" "$suite" "$debs" busybox-static 2>"$error") ||
    skip "cannot fetch busybox-static: $(tail -n 1 "$error")"
  printf 'lookup: %s\n%s\n%s\n' "$lookup" "$kernel_line" "$busybox_line" >"$resolved"
}
exec 9>"$work/.fetch.lock"
flock 9
resolved="$work/resolved-$target"
stale=''
if [[ ! -s "$resolved" ]]; then
  stale="nothing is resolved yet"
elif [[ "$(sed -n 1p "$resolved")" != "lookup: $lookup" ]]; then
  stale="the record answers another lookup: $(sed -n 1p "$resolved")"
elif [[ -n "$(find "$resolved" -mmin +1440)" ]]; then
  stale="the record is older than a day"
elif ! sed -n '2,3p' "$resolved" | awk '{ print $4 "  " $1 }' | sha256sum --check --quiet >/dev/null 2>&1; then
  stale="a package the record names is missing or fails its SHA-256"
fi
if [[ -z "$stale" ]]; then
  kernel_line=$(sed -n 2p "$resolved") busybox_line=$(sed -n 3p "$resolved")
  echo "kernel: as resolved on $(date -u -r "$resolved" '+%F %R') UTC"
else
  echo "kernel: resolving, as $stale"
  rm -f "$resolved"
  resolve_and_fetch
fi
echo "used: ${kernel_line#* }"
echo "used: ${busybox_line#* }"
kernel_deb=${kernel_line%% *} busybox_deb=${busybox_line%% *}
read -r _ kernel_package _ <<<"$kernel_line"
unpacked="$work/unpacked/$(basename "$kernel_deb" .deb)"
if [[ ! -d "$unpacked" ]]; then
  rm -rf "$unpacked.tmp" && mkdir -p "$unpacked.tmp" && dpkg-deb -x "$kernel_deb" "$unpacked.tmp"
  mv "$unpacked.tmp" "$unpacked"
fi
flock -u 9
kernel=$(find "$unpacked/boot" -name 'vmlinu*' | head -n 1)
[[ -n "$kernel" ]] || fail "no kernel image in $kernel_deb"

# The initramfs, made afresh for each run in a folder of its own, removed afterwards (the console is printed).
run=$(mktemp -d "$work/run.XXXXXX")
trap 'rm -rf "$run"' EXIT
root="$run/root"
mkdir -p "$root"/{bin,lib,proc,sys,dev,tmp,scratch,etc,nubrix} "$root/$tests_dir"
chmod 1777 "$root/tmp"
ln -s lib "$root/lib64"
ln -s . "$root/lib/$triplet"
dpkg-deb --fsys-tarfile "$busybox_deb" | tar -x -O --wildcards './bin/busybox' './usr/bin/busybox' \
  >"$root/bin/busybox" 2>/dev/null || [[ -s "$root/bin/busybox" ]] || fail "no busybox in $busybox_deb"
chmod 755 "$root/bin/busybox"
install -m 755 "$here/kernel_init.sh" "$root/init"
printf 'root:x:0:0:root:/scratch:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/bin/false\n' >"$root/etc/passwd"
printf 'root:x:0:\nnogroup:x:65534:\n' >"$root/etc/group"
# Each program at its own path, which the tests have compiled in, and what it loads, found by its NEEDED
# entries (and its loader, from PT_INTERP) in the cross sysroot.
sysroot="/usr/$triplet/lib"
add_libraries() {
  local interp needed
  # A script (the runner's self-tests boot one as init) loads nothing.
  readelf -h "$1" >/dev/null 2>&1 || return 0
  interp=$(readelf -lW "$1" | sed -n 's/.*Requesting program interpreter: \(.*\)\]$/\1/p')
  if [[ -n "$interp" && ! -e "$root/lib/${interp##*/}" ]]; then
    if [[ -e "/usr/$triplet$interp" ]]; then
      cp -L "/usr/$triplet$interp" "$root/lib/"
    else
      cp -L "$sysroot/${interp##*/}" "$root/lib/" 2>/dev/null || fail "no loader $interp in the cross sysroot /usr/$triplet"
    fi
    mkdir -p "$root$(dirname "$interp")"
    [[ -e "$root$interp" ]] || ln -s "/lib/${interp##*/}" "$root$interp"
  fi
  for needed in $(readelf -dW "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
    [[ -e "$root/lib/$needed" ]] && continue
    cp -L "$sysroot/$needed" "$root/lib/" 2>/dev/null || fail "no library $needed in the cross sysroot $sysroot"
    add_libraries "$root/lib/$needed"
  done
}
{
  echo "workdir $tests_dir"
  echo "tool $tool"
  for i in "${!gtests[@]}"; do echo "gtest ${gtests[i]} ${patterns[i]}"; done
  for p in "${plains[@]}"; do echo "plain $p"; done
} >"$root/nubrix/programs"
awk 'BEGIN { for (i = 0; i < 600000; i++) print "line" }' >"$root/nubrix/lines"
for p in "$tool" "${gtests[@]}" "${plains[@]}"; do
  mkdir -p "$root$(dirname "$p")"
  cp "$p" "$root$p"
  add_libraries "$p"
done
(cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc -R 0:0 --quiet) >"$run/initramfs.cpio"

# Boot, with the console on standard output into a log, until the summary, a panic or the time limit. The
# kernel's own messages may fall into the middle of a line of the init's, so the lines are not anchored.
cpu_option=()
[[ -n "$cpu" ]] && cpu_option=(-cpu "$cpu")
log="$run/console.log"
limit=${NUBRIX_KERNEL_TIMEOUT:-900}
echo "--- $qemu ${machine[*]} ${cpu_option[*]} -kernel $kernel"
"$qemu" "${machine[@]}" "${cpu_option[@]}" -m 1024 -smp 1 -nographic -vga none -nic none -no-reboot -kernel "$kernel" \
  -initrd "$run/initramfs.cpio" -append "console=$console panic=-1 loglevel=1 ${NUBRIX_KERNEL_APPEND:-}" </dev/null >"$log" 2>&1 &
qemu_pid=$!
trap 'kill "$qemu_pid" 2>/dev/null || true; rm -rf "$run"' EXIT
start=$SECONDS
outcome=exited
while kill -0 "$qemu_pid" 2>/dev/null; do
  if grep -q -a 'nubrix-summary:' "$log"; then
    outcome=summary
    # The machine powers itself off; one that cannot (no power-off device) is stopped once it has had time.
    for _ in $(seq 100); do kill -0 "$qemu_pid" 2>/dev/null || break; sleep 0.1; done
    break
  fi
  if grep -q -a 'Kernel panic' "$log"; then
    outcome=panic
    sleep 1
    break
  fi
  if ((SECONDS - start > limit)); then
    outcome=timeout
    break
  fi
  sleep 0.5
done
kill "$qemu_pid" 2>/dev/null || true
wait "$qemu_pid" 2>/dev/null || true
grep -q -a 'nubrix-summary:' "$log" && outcome=summary
grep -q -a 'Kernel panic' "$log" && outcome=panic
elapsed=$((SECONDS - start))
tr -d '\r' <"$log"
echo "--- booted and ran in ${elapsed} s"
case "$outcome" in
  timeout) fail "no summary within $limit s" ;;
  exited) fail "qemu ended before the summary" ;;
  panic) fail "the kernel panicked" ;;
esac
# The console's lines of the init, with the carriage returns of the serial console gone.
lines=$(tr -d '\r' <"$log")
pick() { grep -a -o "$1.*" <<<"$lines" || true; }
count() { grep -a -c "$1" <<<"$lines" || true; }
status=0
bad() { echo "$*"; status=1; }

# The kernel the guest runs must be the one fetched: the image package linux-image-RELEASE boots uname -r RELEASE.
said=$(pick 'nubrix-uname: ' | head -n 1)
said=${said#nubrix-uname: }
if [[ "$said" == "${kernel_package#linux-image-} $uname_m" ]]; then
  echo "the guest runs $said, the kernel fetched"
else
  bad "FAIL: the guest says it runs '$said', not ${kernel_package#linux-image-} $uname_m of $kernel_package"
fi
if [[ -n "$(pick 'nubrix-qemu-user: ')" ]]; then
  bad "FAIL: the qemu-user marker was in the environment inside the $target kernel, where the tests must be strict:"
  pick 'nubrix-qemu-user: '
fi

# Every program listed its tests, and as many results came as were listed, plus the plain programs and the tool.
listed=$(pick 'nubrix-listed: ')
total=0
for p in "${gtests[@]}"; do
  n=$(awk -v p="nubrix-listed: $p" 'index($0, p " ") == 1 { print $NF; exit }' <<<"$listed")
  if [[ "$n" =~ ^[0-9]+$ ]]; then
    total=$((total + n))
  else
    bad "FAIL: $p listed no tests inside the $target kernel"
  fi
done
total=$((total + ${#plains[@]} + 1))
passes=$(count 'nubrix-test: PASS ') failures=$(count 'nubrix-test: FAIL ') skips=$(count 'nubrix-test: SKIP ')
if ((passes + failures + skips != total)); then
  bad "FAIL: $((passes + failures + skips)) results came from inside the $target kernel, for $total tests listed"
fi
if ((failures > 0)); then
  bad "FAIL: tests failed inside the $target kernel:"
  pick 'nubrix-test: FAIL'
fi
[[ -n "$(pick 'nubrix-test: PASS the tool counts 600000 lines')" ]] ||
  bad "FAIL: the tool's count of 600000 lines did not pass inside the $target kernel"
summary=$(pick 'nubrix-summary: ' | tail -n 1)
if [[ "$summary" != "nubrix-summary: $passes passed, 0 failed, $skips skipped" ]]; then
  bad "FAIL: the summary is '$summary', not $passes passed, 0 failed, $skips skipped"
fi

# Each skip for a reason this kernel has; the reasons come on the init's lines "nubrix-skip: TEST: REASON".
reasons=$(pick 'nubrix-skip: ')
(($(grep -c . <<<"$reasons" || true) == skips)) || bad "FAIL: $skips tests skipped, but the init gave reasons for others"
while IFS= read -r line; do
  [[ -n "$line" ]] || continue
  skipped=${line#nubrix-skip: } allowed=false
  for reason in "${allowed_skips[@]}"; do [[ "$skipped" == "$reason" ]] && allowed=true; done
  $allowed && echo "skipped, as this kernel must: $skipped"
  $allowed || bad "FAIL: a skip inside the $target kernel, which has no reason for it: $skipped"
done <<<"$reasons"

# The unit test that lists the newline kernels this processor runs names the best first.
if [[ -n "$expected" ]]; then
  reporter=NewlineKernels.TheTestsRunEveryKernelThisProcessorSupports
  best=$(sed -n 's/.*nubrix-info: newline kernels tested: \([^ ;]*\).*/\1/p' <<<"$lines" | head -n 1)
  if [[ -z "$(pick "nubrix-test: [A-Z]* $reporter ")" && -n "${NUBRIX_KERNEL_TESTS:-}" ]]; then
    echo "the best newline kernel is not checked: NUBRIX_KERNEL_TESTS leaves out $reporter"
  elif [[ "$best" == "$expected" ]]; then
    echo "the best newline kernel on $target ${cpu:-(default)} is $best, as expected"
  else
    bad "FAIL: the best newline kernel on $target ${cpu:-(default)} is '$best', not $expected"
  fi
fi
exit "$status"
