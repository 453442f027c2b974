#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the release tool with its benchmarks and runs them:
#  1. nubrix -l on a cached 1 GiB text file against a 32 KiB read loop that also loads every byte read (what
#     any count must at least do), with the bare read loop beside it;
#  2. nubrix -c and -l on a 6-byte file against the raw floor: open + fstat + write as raw system calls from
#     _start, no C library at all; beside them the same program in C, linked like the tool and with static
#     glibc (what each C library's start-up costs);
#  3. the newline kernels against a plain byte loop on 32 KiB buffers;
#  4. what asking the processor for its best kernel costs and what that kernel saves per MiB, the figures
#     behind the switch point (kNewlineBytesBeforeAskingTheProcessor);
#  5. where g++-i686-linux-gnu is installed, the i686 build (preset bench-i686, run natively): -c and -l on the
#     6-byte file against i686's raw floor (open, fstat64, write through int $0x80), and its switch point;
#  6. -l's reading of the 1 GiB file evicted from the page cache before each run, without and with the
#     read-ahead advice (POSIX_FADV_SEQUENTIAL) that the tool gives; READAHEAD_FILE names another file or a
#     block device to read instead (a loop device, say, with read_ahead_kb of a real disk's 128).
#     The eviction reaches this kernel's page cache alone: a virtual machine's host may still hold the file.
# Figures are medians of ratios to the floor, each run paired with a run of the floor (bench/proc_bench), with
# the median number of minor page faults a run takes beside them: a start-up that touches one page more shows
# there even when the time is lost in noise. REPS_LARGE, REPS_SMALL, KERNEL_REPS, SWITCH_REPS and
# READAHEAD_REPS set the number of repetitions.
set -euo pipefail
cd "$(dirname "$0")/.."

libc=$(cmake --preset bench | sed -n 's/^-- nubrix: the tool \(links against .*\)$/\1/p')
cmake --build --preset bench >/dev/null
build=build/bench

work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
{ yes 'The quick brown fox jumps over the lazy dog; 0123456789 and a few more words.' || true; } |
  head -c $((1024 * 1024 * 1024)) >"$work/large.txt"
cat "$work/large.txt" >/dev/null  # into the page cache
printf 'a\nb\nc\n' >"$work/small.txt"  # 6 bytes

echo "machine: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) cores, Linux $(uname -r)"
echo "nubrix: $libc, $(stat -c %s "$build/nubrix") bytes"
echo
echo "== -l on a cached 1 GiB text file"
"$build/bench/proc_bench" "${REPS_LARGE:-21}" \
  "load floor" "$build/bench/load_floor" "$work/large.txt" -- \
  "read floor" "$build/bench/read_floor" "$work/large.txt" -- \
  "nubrix -l" "$build/nubrix" -l "$work/large.txt"
echo
echo "== -c and -l on a 6-byte file (spawn to exit)"
"$build/bench/proc_bench" "${REPS_SMALL:-2001}" \
  "raw floor" "$build/bench/raw_floor" "$work/small.txt" -- \
  "C floor, tool's libc" "$build/bench/fstat_floor" "$work/small.txt" -- \
  "C floor, glibc" "$build/bench/fstat_floor_glibc" "$work/small.txt" -- \
  "nubrix -c" "$build/nubrix" -c "$work/small.txt" -- \
  "nubrix -l" "$build/nubrix" -l "$work/small.txt"
echo
echo "== newline kernels on 32 KiB buffers"
"$build/bench/newline_kernel_bench" --benchmark_repetitions="${KERNEL_REPS:-9}" \
  --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
runs = [b for b in json.load(sys.stdin)["benchmarks"] if b.get("aggregate_name") == "median"]
speed = {b["run_name"]: b["bytes_per_second"] for b in runs}
floor = speed["byte_loop"]
print("%-12s %12s %14s" % ("kernel", "median GB/s", "vs byte loop"))
for name, value in speed.items():
    print(f"{name:<12} {value / 1e9:12.2f} {value / floor:13.2f}x")
'
echo
echo "== the switch point: asking the processor against what its best kernel saves"
"$build/bench/switch_point_bench" "${SWITCH_REPS:-301}"

if command -v i686-linux-gnu-g++ >/dev/null; then
  i686_libc=$(cmake --preset bench-i686 2>/dev/null | sed -n 's/^-- nubrix: the tool \(links against .*\)$/\1/p')
  cmake --build --preset bench-i686 >/dev/null
  i686=build/bench-i686
  echo
  echo "== i686: -c and -l on a 6-byte file (spawn to exit); nubrix $i686_libc"
  "$i686/bench/proc_bench" "${REPS_SMALL:-2001}" \
    "i686 raw floor" "$i686/bench/raw_floor" "$work/small.txt" -- \
    "C floor, tool's libc" "$i686/bench/fstat_floor" "$work/small.txt" -- \
    "C floor, glibc" "$i686/bench/fstat_floor_glibc" "$work/small.txt" -- \
    "nubrix -c" "$i686/nubrix" -c "$work/small.txt" -- \
    "nubrix -l" "$i686/nubrix" -l "$work/small.txt"
  echo
  echo "== i686: the switch point"
  "$i686/bench/switch_point_bench" "${SWITCH_REPS:-301}"
else
  echo
  echo "(no g++-i686-linux-gnu: the i686 figures are left out)"
fi

echo
echo "== -l on the 1 GiB file evicted from the page cache: without and with POSIX_FADV_SEQUENTIAL"
"$build/bench/readahead_bench" "${READAHEAD_REPS:-21}" "${READAHEAD_FILE:-$work/large.txt}"
