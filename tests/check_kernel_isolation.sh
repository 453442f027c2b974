#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the instructions of an optional vector unit appear in the executable only inside the one
# function allowed them: the kernel that the dispatch runs only where the processor has the unit. Its file is
# compiled with the unit enabled, so a slip there (an inline function of a shared header emitted in that file
# and kept by the linker, the flags given to another file) would put the unit's instructions into code that
# runs on every processor, and a processor without it dies of SIGILL.
# usage: check_kernel_isolation.sh OBJDUMP EXECUTABLE FUNCTION
set -euo pipefail
objdump=$1
executable=$2
allowed=$3
disassembly=$("$objdump" -d --no-show-raw-insn "$executable")
format=$(sed -n 's/.*file format \(.*\)$/\1/p' <<<"$disassembly" | head -n 1)
case $format in
  elf32-littlearm)  # NEON: q registers, d16-d31 (VFPv3-D16 has 16), element loads and stores, integer lanes
    pattern='[ ,{}]q([0-9]|1[0-5])([^0-9]|$)|[ ,{}-]d(1[6-9]|2[0-9]|3[01])([^0-9]|$)|^v(ld|st)[1-4]\.|\.(i8|i16|i64|s8|u8|s16|u16|p8)( |$)' ;;
  elf64-s390) pattern='%v[0-9]' ;;                           # vector registers
  elf64-tradlittlemips | elf64-tradbigmips) pattern='\$w[0-9]' ;;  # MSA registers
  elf64-littleriscv) pattern='^v' ;;                        # RVV: every mnemonic beginning with v
  *) echo "FAIL: no optional vector unit known for file format '$format'"; exit 1 ;;
esac
# Each matching instruction as "function<TAB>mnemonic operands", without branches and comments.
found=$(awk -v pattern="$pattern" '
  /^[0-9a-f]+ <.*>:$/ { function_name = $2; gsub(/[<>:]/, "", function_name); next }
  /^ +[0-9a-f]+:\t/ {
    split($0, fields, "\t")
    if (fields[2] ~ /^(b|cb|j|call)/) next  # a branch: its operand is an address, not a register
    operands = fields[3]
    sub(/[;@#!].*$/, "", operands)  # comments: literal addresses and values
    sub(/<.*$/, "", operands)
    instruction = fields[2] " " operands
    if (instruction ~ pattern) print function_name "\t" instruction
  }' <<<"$disassembly")
inside=$(grep -c "^[^	]*${allowed}[^	]*	" <<<"$found" || true)
outside=$(grep -v "^[^	]*${allowed}[^	]*	" <<<"$found" || true)
if [ -n "$outside" ]; then
  echo "FAIL: instructions of the optional vector unit outside $allowed:"
  head -n 20 <<<"$outside"
  exit 1
fi
if [ "$inside" -eq 0 ]; then
  echo "FAIL: no instruction of the optional vector unit in $allowed: the pattern or the kernel is wrong"
  exit 1
fi
echo "$inside instructions of the optional vector unit, all in $allowed"
