#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What start-up costs on each target, counted under qemu-user rather than timed (emulated time measures the
# emulator): for `nubrix -c` on a 6-byte file,
#  - the system calls from exec to the first open of the named file, and in all (qemu's -strace; a call qemu
#    has no name for is printed as "Unknown syscall N" and counted too). On armel and armhf qemu answers the
#    ARM private calls (numbers from 0xf0000: set_tls, which both C libraries make at start-up, get_tls,
#    cacheflush) itself, before the code that -strace prints; they are counted from a log of every svc the
#    guest executes instead, and that log must hold as many other calls as -strace printed;
#  - the guest's pages resident when it calls exit_group: the pages the run touched, with what qemu wrote
#    while loading it (arguments, auxiliary vector) and what the host kernel's fault-around mapped beside a
#    touched page of the executable's file. The process is held at exit_group by strace while its memory map
#    is read; the guest's mappings are those below the host's own heap.
# Each target is built twice, tool only, in build/startup/<target>-<libc>: against glibc (how every target
# but x86-64 was linked before musl) and as configure chooses (musl where it can serve).
# usage: bench/startup_under_qemu.sh [TARGET...]   (default: every target; needs strace, qemu-user-static and
#        the cross compilers)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/targets.sh
source tools/targets.sh
targets=("$@")
((${#targets[@]} > 0)) || mapfile -t targets < <(targets_where runs 'host|native|qemu-user')

# Each target's triplet (its toolchain file's name), qemu-user's name for it and the C library the project
# links there, from targets.tsv.
declare -A triplet qemu project_libc
for target in "${targets[@]}"; do
  triplet[$target]=$(target_fact "$target" triplet) || { echo "targets.tsv has no target $target" >&2; exit 1; }
  qemu[$target]=$(target_fact "$target" qemu_user)
  project_libc[$target]=$(target_fact "$target" libc)
done

work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
small=$work/small.txt
printf 'a\nb\nc\n' >"$small"

# default: the C library the project's presets link (musl, or glibc where the target has no musl).
build() {  # TARGET LIBC(glibc|default) -> prints the tool's path
  local target=$1 libc=$2 dir=build/startup/$1-$2 args=(-DCMAKE_BUILD_TYPE=Release -DNUBRIX_TESTS=OFF -DNUBRIX_STATIC=ON)
  [ "$(target_fact "$target" runs)" = host ] || args+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/${triplet[$target]}.cmake")
  if [ "$libc" = glibc ] || [ "${project_libc[$target]}" = glibc ]; then
    args+=(-DNUBRIX_LIBC=glibc)
  else
    args+=(-DNUBRIX_LIBC=musl -DNUBRIX_FETCH_MUSL=ON)
  fi
  mkdir -p build/startup
  cmake -S . -B "$dir" "${args[@]}" >"$dir.log" 2>&1 || { echo "configure failed: $dir.log" >&2; return 1; }
  cmake --build "$dir" --target nubrix -j 4 >>"$dir.log" 2>&1 || { echo "build failed: $dir.log" >&2; return 1; }
  echo "$dir/nubrix"
}

linkage() {  # LOG -> "musl static" and the like
  sed -n 's/.*nubrix: the tool links against \([a-z]*\) as a \([a-z]*\) PIE.*/\1 \2/p' "$1" | head -n 1
}

# System calls before the first open of the named file, and in all.
calls() {  # TARGET QEMU TOOL PREFIX
  local trace=$work/strace before all
  QEMU_LD_PREFIX=$4 "$2" -strace "$3" -c "$small" 2>"$trace" >/dev/null
  read -r before all < <(awk -v file="\"$small\"" '
    /^[0-9]+ ([a-z_0-9]+\(|Unknown syscall [0-9]+)/ {
      n++; if (!seen && $0 ~ /open(at)?\(/ && index($0, file)) { before = n - 1; seen = 1 } }
    END { print (seen ? before : "?"), n }' "$trace")
  case ${qemu[$1]} in
    arm) arm_private_calls "$2" "$3" "$4" | awk -v before="$before" -v all="$all" -v target="$1" '
      { if ($1 ~ /^000f0[0-7]/) { private++; if (other <= before) private_before++ } else other++ }
      END {
        if (other != all) {
          printf "%s: %d calls in the svc log besides the private ones, %d printed by -strace\n", target, other, all >"/dev/stderr"
          print "? ?"; exit
        }
        print (before == "?" ? "?" : before + private_before), all + private }' ;;
    *) echo "$before $all" ;;
  esac
}

# The number (r7) of every call an ARM guest makes, in hex, one a line, from qemu's logs: one run lists the
# svc instructions the guest translated; a second, one instruction a block, logs the registers on entry to
# those addresses alone (EABI: the call's number is in r7, the instruction's immediate is 0).
arm_private_calls() {  # QEMU TOOL PREFIX
  local log=$work/svc.log addresses
  QEMU_LD_PREFIX=$3 "$1" -singlestep -d in_asm -D "$log" "$2" -c "$small" >/dev/null
  addresses=$(awk '/^0x[0-9a-f]+: .*[ \t](svc|swi)[ \t]/ { sub(":", "", $1); printf "%s%s+1", sep, $1; sep = "," }' "$log")
  [ -n "$addresses" ] || return 0
  QEMU_LD_PREFIX=$3 "$1" -singlestep -dfilter "$addresses" -d in_asm,cpu,nochain -D "$log" "$2" -c "$small" >/dev/null
  awk '
    /^0x[0-9a-f]+: .*[ \t](svc|swi)[ \t]/ { sub(":", "", $1); svc[substr($1, 3)] = 1 }
    /^R04=/ { r7 = substr($4, 5) }
    /^R12=/ && substr($4, 5) in svc { print r7 }' "$log"
}

# Guest pages resident at exit_group.
pages() {  # QEMU TOOL
  local strace_pid pid="" number="" kib
  QEMU_LD_PREFIX=${3:-} strace -o /dev/null -e trace=exit_group -e inject=exit_group:delay_enter=2000000 \
    "$1" "$2" -c "$small" >/dev/null 2>&1 &
  strace_pid=$!
  for _ in $(seq 200); do
    pid=$(pgrep -P "$strace_pid" | head -n 1 || true)
    [ -n "$pid" ] && number=$(cut -d ' ' -f 1 "/proc/$pid/syscall" 2>/dev/null || true)
    [ "$number" = 231 ] && break  # the host's exit_group
    sleep 0.01
  done
  [ "$number" = 231 ] || { wait "$strace_pid" || true; echo "?"; return; }
  kib=$(awk '
    /^[0-9a-f]+-[0-9a-f]+ / { split($1, range, "-"); guest = length(range[1]) < 12 || range[1] < "500000000000"; guest = guest && $6 != "[heap]" }
    /^Rss:/ && guest { sum += $2 }
    END { print sum + 0 }' "/proc/$pid/smaps")
  wait "$strace_pid" || true
  echo $((kib / 4))
}

printf '%-9s %-13s %-13s %-28s %-28s\n' target before after "calls before open / in all" "guest pages at exit"
for target in "${targets[@]}"; do
  program=$(command -v "qemu-${qemu[$target]}-static" || true)
  [ -n "$program" ] || { echo "$target: no qemu-${qemu[$target]}-static (package qemu-user-static)"; continue; }
  before=$(build "$target" glibc) || continue
  after=$(build "$target" default) || continue
  prefix=""
  [ "$(target_fact "$target" runs)" = host ] || prefix=/usr/${triplet[$target]}
  read -r b_open b_all < <(calls "$target" "$program" "$before" "$prefix")
  read -r a_open a_all < <(calls "$target" "$program" "$after" "$prefix")
  b_pages=$(pages "$program" "$before" "$prefix")
  a_pages=$(pages "$program" "$after" "$prefix")
  printf '%-9s %-13s %-13s %-28s %-28s\n' "$target" "$(linkage "build/startup/$target-glibc.log")" \
    "$(linkage "build/startup/$target-default.log")" "$b_open / $b_all -> $a_open / $a_all" "$b_pages -> $a_pages"
done
