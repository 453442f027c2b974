#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a cross target's test programs inside that architecture's own Debian kernel under qemu-system, so that
# error numbers, the stat layout, signal delivery and the auxiliary vector come from that kernel rather than
# from qemu-user's translation onto the build machine's. The kernel (the newest its metapackage names, in the
# suite or its security suite) and busybox-static are Debian packages, fetched into the build tree by
# tools/fetch_debian_packages.sh, which checks them against the signed index; the name, version and SHA-256
# of each are printed. The initramfs holds the programs at their build-tree paths, every shared library that
# their NEEDED entries name (from the cross sysroot /usr/TRIPLET, with the loader), busybox and
# tests/kernel_init.sh as its init. Fails on a failed test, a missing summary, a kernel panic or a timeout;
# given EXPECTED_KERNEL, the best newline kernel the unit tests find on this model must be it.
# usage: run_in_kernel.sh TARGET CPU EXPECTED_KERNEL WORK TRIPLET TESTS_DIR TOOL GTEST_PROGRAM... [-- PLAIN_PROGRAM...]
#   TARGET  aarch64 armhf armel s390x ppc64el mips64el mipsel riscv64; CPU is qemu's -cpu value ("" for the
#   machine's default); EXPECTED_KERNEL may be ""; WORK is a folder of the build tree for the packages.
# NUBRIX_KERNEL_TESTS, a --gtest_filter pattern, runs only the tests it matches; NUBRIX_KERNEL_APPEND adds
# kernel parameters; NUBRIX_KERNEL_TIMEOUT is the time limit in seconds (900).
# Exits 77, saying why, where qemu-system or the packages cannot be had.
set -euo pipefail
target=$1 cpu=$2 expected=$3 work=$4 triplet=$5 tests_dir=$6 tool=$7
shift 7
gtests=() plains=()
while (($#)); do
  if [[ "$1" == -- ]]; then
    shift
    plains=("$@")
    break
  fi
  gtests+=("$1")
  shift
done
here=$(cd "$(dirname "$0")" && pwd)
fetch="$here/../tools/fetch_debian_packages.sh"
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

# Per target: Debian architecture, suite, kernel metapackage, qemu program and its package, machine, console.
case "$target" in
  aarch64) arch=arm64 suite=bookworm meta=linux-image-arm64 qemu=qemu-system-aarch64 package=qemu-system-arm
    machine=(-M virt) console=ttyAMA0 ;;
  armhf | armel) arch=$target suite=bookworm meta=linux-image-armmp qemu=qemu-system-arm package=qemu-system-arm
    machine=(-M virt) console=ttyAMA0 ;;
  s390x) arch=s390x suite=bookworm meta=linux-image-s390x qemu=qemu-system-s390x package=qemu-system-s390x
    machine=(-M s390-ccw-virtio) console=ttysclp0 ;;
  ppc64el) arch=ppc64el suite=bookworm meta=linux-image-powerpc64le qemu=qemu-system-ppc64 package=qemu-system-ppc
    machine=(-M pseries) console=hvc0 ;;
  mips64el) arch=mips64el suite=bookworm meta=linux-image-5kc-malta qemu=qemu-system-mips64el
    package=qemu-system-mips machine=(-M malta) console=ttyS0 ;;
  mipsel) arch=mipsel suite=bookworm meta=linux-image-4kc-malta qemu=qemu-system-mipsel package=qemu-system-mips
    machine=(-M malta) console=ttyS0 ;;
  riscv64) arch=riscv64 suite=trixie meta=linux-image-riscv64 qemu=qemu-system-riscv64 package=qemu-system-misc
    machine=(-M virt -bios default) console=ttyS0 ;;
  *) fail "no kernel run for target $target" ;;
esac
# armel programs run on the armmp kernel of armhf: the kernel is the same, the C library's ABI is not.
kernel_arch=$arch
[[ "$target" == armel ]] && kernel_arch=armhf
command -v "$qemu" >/dev/null || skip "$qemu is not installed (package $package)"
command -v cpio >/dev/null || skip "cpio is not installed (package cpio)"

# The packages, once per build tree (the models of one target share them).
debs="$work/debs"
mkdir -p "$debs"
# The newest kernel the metapackage names in the suite or its security suite, and busybox; what was resolved
# and fetched is reused for a day, as the fetcher reuses its package lists, so that the runs in between ask
# apt nothing and a new point release's kernel is taken up the next day.
resolve_and_fetch() {
  local newest='' newest_suite='' s v image
  for s in "$suite-security" "$suite"; do
    v=$(bash "$fetch" --apt "$kernel_arch" "$s" "$debs" apt-cache show --no-all-versions "$meta" 2>/dev/null |
      sed -n 's/^Version: //p' | head -n 1) || true
    [[ -n "$v" ]] || continue
    if [[ -z "$newest" ]] || dpkg --compare-versions "$v" gt "$newest"; then
      newest=$v newest_suite=$s
    fi
  done
  [[ -n "$newest" ]] || skip "$meta is not to be had for $kernel_arch (no archive reachable?)"
  image=$(bash "$fetch" --apt "$kernel_arch" "$newest_suite" "$debs" apt-cache depends "$meta=$newest" |
    sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\).*/\1/p' | head -n 1)
  [[ -n "$image" ]] || fail "$meta $newest names no kernel image"
  echo "kernel: $meta $newest ($newest_suite) -> $image"
  kernel_line=$(bash "$fetch" "$kernel_arch" "$newest_suite" "$debs" "$image") || skip "cannot fetch $image"
  busybox_line=$(bash "$fetch" "$arch" "$suite" "$debs" busybox-static) || skip "cannot fetch busybox-static"
  printf '%s\n%s\n' "$kernel_line" "$busybox_line" >"$resolved"
}
exec 9>"$work/.fetch.lock"
flock 9
resolved="$work/resolved-$arch"
if [[ -s "$resolved" && -z "$(find "$resolved" -mmin +1440)" ]] &&
  awk '{ print $4 "  " $1 }' "$resolved" | sha256sum --check --status; then
  kernel_line=$(sed -n 1p "$resolved") busybox_line=$(sed -n 2p "$resolved")
  echo "kernel: as resolved on $(date -u -r "$resolved" '+%F %R') UTC"
else
  resolve_and_fetch
fi
echo "used: ${kernel_line#* }"
echo "used: ${busybox_line#* }"
kernel_deb=${kernel_line%% *} busybox_deb=${busybox_line%% *}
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
  interp=$(readelf -lW "$1" | sed -n 's/.*Requesting program interpreter: \(.*\)\]$/\1/p')
  if [[ -n "$interp" && ! -e "$root/lib/${interp##*/}" ]]; then
    if [[ -e "/usr/$triplet$interp" ]]; then
      cp -L "/usr/$triplet$interp" "$root/lib/"
    else
      cp -L "$sysroot/${interp##*/}" "$root/lib/" || fail "no loader $interp under /usr/$triplet"
    fi
    mkdir -p "$root$(dirname "$interp")"
    [[ -e "$root$interp" ]] || ln -s "/lib/${interp##*/}" "$root$interp"
  fi
  for needed in $(readelf -dW "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p'); do
    [[ -e "$root/lib/$needed" ]] && continue
    cp -L "$sysroot/$needed" "$root/lib/" || fail "no $needed in $sysroot"
    add_libraries "$root/lib/$needed"
  done
}
{
  echo "workdir $tests_dir"
  echo "filter ${NUBRIX_KERNEL_TESTS:-*}"
  echo "tool $tool"
  for p in "${gtests[@]}"; do echo "gtest $p"; done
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
status=0
if grep -q -a 'nubrix-test: FAIL' "$log"; then
  echo "FAIL: tests failed inside the $target kernel:"
  grep -a -o 'nubrix-test: FAIL.*' "$log" | tr -d '\r'
  status=1
fi
summary=$(grep -a -o 'nubrix-summary:.*' "$log" | tr -d '\r')
[[ "$summary" =~ ^nubrix-summary:\ ([0-9]+)\ passed,\ 0\ failed ]] && ((BASH_REMATCH[1] > 0)) || status=1
if [[ -n "$expected" ]]; then
  best=$(tr -d '\r' <"$log" | sed -n 's/.*nubrix-info: newline kernels tested: \([^ ;]*\).*/\1/p' | head -n 1)
  if [[ "$best" == "$expected" ]]; then
    echo "the best newline kernel on $target ${cpu:-(default)} is $best, as expected"
  else
    echo "FAIL: the best newline kernel on $target ${cpu:-(default)} is '$best', not $expected"
    status=1
  fi
fi
exit "$status"
