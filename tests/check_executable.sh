#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks how the nubrix executable is built, where a regression would not show in its output:
#  - no static constructors beyond those an empty C program linked the same way has;
#  - nothing from the C++ run-time library;
#  - no shared library but the C library and the dynamic loader it names as its interpreter (none at all
#    when statically linked);
#  - position-independent (type DYN);
#  - full RELRO: a read-only relocation segment and immediate binding (that the segment is read-only while the
#    tool runs is Hardening.TheRelocatedDataIsReadOnlyWhileTheToolRuns's to see: musl's start-up leaves that
#    to the tool);
#  - control-flow protection in the tool's own functions where the architecture has it: an endbr landing
#    pad on x86, a signed return address (paciasp) on aarch64. GCC 12 has none for Debian's other
#    architectures (arm, mips, ppc64el, riscv64, s390x, sparc64), which the check reports.
# usage: check_executable.sh NUBRIX EMPTY_PROGRAM OBJDUMP (the target's objdump)
set -euo pipefail
tool=$1
empty=$2
objdump=$3
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# .init_array holds one pointer per constructor: 8 bytes in a 64-bit executable, 4 in a 32-bit one.
constructors() {
  local size pointer=8
  readelf -hW "$1" | grep -q 'Class: *ELF32' && pointer=4
  size=$(readelf -SW "$1" | sed -n 's/.*\] \.init_array  *INIT_ARRAY  *[0-9a-f]*  *[0-9a-f]*  *\([0-9a-f]*\) .*/\1/p')
  echo $((16#${size:-0} / pointer))
}
[ "$(constructors "$tool")" -le "$(constructors "$empty")" ] ||
  fail "$tool has $(constructors "$tool") static constructors, an empty program $(constructors "$empty")"

# (__cxa_atexit and __cxa_finalize belong to the C library.)
cxx_runtime=$(nm "$tool" | grep -E ' (__gxx_personality_v0|__cxa_(throw|begin_catch|guard_acquire|pure_virtual|demangle)|_ZNSt[0-9A-Za-z_]+|_ZSt[0-9A-Za-z_]+)(@.*)?$' || true)
[ -z "$cxx_runtime" ] || fail "C++ run-time symbols in $tool: $(echo "$cxx_runtime" | head -3 | tr '\n' ' ')"

# The loader may be needed as a library too: on aarch64 the stack protector's guard lives in it. Its name is
# the architecture's (ld-linux-x86-64.so.2, ld.so.1 on mips, ld64.so.2 on ppc64el), so it is read from the
# executable's own interpreter request rather than listed here.
interpreter=$(readelf -lW "$tool" | sed -n 's/.*\[Requesting program interpreter: \(.*\)\]/\1/p')
needed=$(readelf -dW "$tool" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
  grep -v -E '^libc\.so\.[0-9]+$' | grep -v -x -F "${interpreter##*/}" || true)
[ -z "$needed" ] || fail "$tool needs more than the C library: $needed"

# Position-independent, so that the kernel places it at a random address: an ELF of type DYN. (A build
# whose compiler does not make PIEs by default, or whose LDFLAGS say -no-pie, would otherwise make one at a
# fixed address.)
readelf -hW "$tool" | grep -q -E 'Type: *DYN' ||
  fail "$tool is not position-independent: $(readelf -hW "$tool" | sed -n 's/^ *Type: *//p')"
readelf -lW "$tool" | grep -q GNU_RELRO || fail "$tool has no RELRO segment"
readelf -dW "$tool" | grep -q -E '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "$tool is not bound immediately"

# The first instruction of the tool's entry into a run.
select=--disassemble=_ZN6nubrix10runCommandEiPPc  # GNU objdump's spelling; LLVM's differs
"$objdump" --version | grep -q LLVM && select=--disassemble-symbols=_ZN6nubrix10runCommandEiPPc
disassembly=$("$objdump" -d --no-show-raw-insn "$select" "$tool")
first=$(sed -n '/<_ZN6nubrix10runCommandEiPPc>:/{n;s/^ *[0-9a-f]*:[[:space:]]*//p;}' <<<"$disassembly")
machine=$(readelf -hW "$tool" | sed -n 's/^ *Machine: *//p')
case "$machine" in
  *X86-64* | *80386*) protection=endbr ;;
  *AArch64*) protection=paciasp ;;
  *) protection="" ;;
esac
if [ -n "$protection" ]; then
  [[ "$first" == "$protection"* ]] ||
    fail "runCommand starts with '$first', not $protection: control-flow protection is missing"
  protection="$protection control-flow protection"
else
  protection="no control-flow protection (GCC has none for $machine)"
fi

if [ "$failed" -eq 0 ]; then
  linkage="dynamically linked against the C library"
  readelf -dW "$tool" | grep -q '(NEEDED)' || linkage="statically linked"
  linkage="$linkage, position-independent"
  echo "$tool: $(constructors "$tool") static constructor(s), no C++ run-time library, full RELRO," \
    "$protection, $linkage"
fi
exit "$failed"
