#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How the nubrix executable is built, where a regression would not show in its output.

 - no static constructors beyond those an empty C program linked the same way has;
 - nothing from the C++ run-time library;
 - no shared library but the C library and the dynamic loader it names as its interpreter (none at all when
   statically linked);
 - position-independent (type DYN);
 - full RELRO: a read-only relocation segment and immediate binding (that the segment is read-only while the
   tool runs is Hardening.TheRelocatedDataIsReadOnlyWhileTheToolRuns's to see: musl's start-up leaves that to
   the tool);
 - control-flow protection in the tool's own functions where the architecture has it: an endbr landing pad
   on x86, a signed return address (paciasp) on aarch64. GCC 12 has none for Debian's other architectures
   (arm, mips, ppc64el, riscv64, s390x, sparc64), which the check reports.

  executable.py NUBRIX EMPTY_PROGRAM OBJDUMP   (OBJDUMP the target's)
"""

from __future__ import annotations

import os
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check import Check  # noqa: E402

FAILURES = {
    "static_constructors": "{tool} has {count} static constructors, an empty program {baseline}",
    "cxx_runtime": "C++ run-time symbols in {tool}: {symbols}",
    "libraries": "{tool} needs more than the C library: {needed}",
    "not_position_independent": "{tool} is not position-independent: {type}",
    "no_relro": "{tool} has no RELRO segment",
    "lazy_binding": "{tool} is not bound immediately",
    "no_control_flow_protection": "runCommand starts with '{first}', not {protection}: control-flow protection is missing",
}
ENTRY = "_ZN6nubrix10runCommandEiPPc"  # the tool's entry into a run
# (__cxa_atexit and __cxa_finalize belong to the C library.)
CXX_RUNTIME = re.compile(
    r" (__gxx_personality_v0|__cxa_(throw|begin_catch|guard_acquire|pure_virtual|demangle)|_ZNSt\w+|_ZSt\w+)(@.*)?$"
)
# The mark of each machine's protection, by the name readelf gives the machine.
PROTECTION = {"Advanced Micro Devices X86-64": "endbr", "Intel 80386": "endbr", "AArch64": "paciasp"}


def header_field(header: str, name: str) -> str:
    """A field of readelf -h's listing ("  Type:   DYN (...)"), or "" where it has none."""
    for line in header.splitlines():
        key, _, value = line.partition(":")
        if key.strip() == name:
            return value.strip()
    return ""


def constructors(check: Check, executable: str) -> int:
    """.init_array holds one pointer per constructor: 8 bytes in a 64-bit executable, 4 in a 32-bit one."""
    pointer = 4 if header_field(check.output_of("readelf", "-hW", executable), "Class") == "ELF32" else 8
    # "  [20] .init_array  INIT_ARRAY  ADDRESS OFFSET SIZE ..."
    for line in check.output_of("readelf", "-SW", executable).splitlines():
        fields = line.partition("]")[2].split()
        if fields[:2] == [".init_array", "INIT_ARRAY"]:
            return int(fields[4], 16) // pointer
    return 0


def main() -> None:
    check = Check(FAILURES, "executable.py NUBRIX EMPTY_PROGRAM OBJDUMP")
    tool, empty, objdump = check.arguments(3)
    header = check.output_of("readelf", "-hW", tool)
    segments = check.output_of("readelf", "-lW", tool)
    dynamic = check.output_of("readelf", "-dW", tool)

    count, baseline = constructors(check, tool), constructors(check, empty)
    if count > baseline:
        check.fail("static_constructors", tool=tool, count=count, baseline=baseline)

    # A stripped executable has no symbols, and nm says so with a failure: it has none of these either.
    runtime = [line for line in check.output_of("nm", tool, may_fail=True).splitlines() if CXX_RUNTIME.search(line)]
    if runtime:
        check.fail("cxx_runtime", tool=tool, symbols=" ".join(runtime[:3]))

    # The loader may be needed as a library too: on aarch64 the stack protector's guard lives in it. Its name
    # is the architecture's (ld-linux-x86-64.so.2, ld.so.1 on mips, ld64.so.2 on ppc64el), so it is read from
    # the executable's own interpreter request rather than listed here, and taken whole.
    interpreter = re.search(r"\[Requesting program interpreter: (.*)\]", segments)
    loader = os.path.basename(interpreter.group(1)) if interpreter else None
    needed = [name for name in re.findall(r"\(NEEDED\).*\[(.*)\]", dynamic)
              if not re.fullmatch(r"libc\.so\.[0-9]+", name) and name != loader]
    if needed:
        check.fail("libraries", tool=tool, needed=" ".join(needed))

    # Position-independent, so that the kernel places it at a random address: an ELF of type DYN. (A build
    # whose compiler does not make PIEs by default, or whose LDFLAGS say -no-pie, would make one at a fixed
    # address.)
    kind = header_field(header, "Type")
    if not kind.startswith("DYN"):
        check.fail("not_position_independent", tool=tool, type=kind)
    if "GNU_RELRO" not in segments:
        check.fail("no_relro", tool=tool)
    if not re.search(r"\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW", dynamic):
        check.fail("lazy_binding", tool=tool)

    machine = header_field(header, "Machine")
    protection = PROTECTION.get(machine)
    if protection:
        # GNU objdump's spelling of the selection; LLVM's differs.
        select = "--disassemble-symbols=" if "LLVM" in check.output_of(objdump, "--version") else "--disassemble="
        disassembly = check.output_of(objdump, "-d", "--no-show-raw-insn", select + ENTRY, tool)
        first = re.search(rf"<{ENTRY}>:\n *[0-9a-f]*:\s*(.*)", disassembly)
        first = first.group(1) if first else ""
        if not first.startswith(protection):
            check.fail("no_control_flow_protection", first=first, protection=protection)
        protection = f"{protection} control-flow protection"
    else:
        protection = f"no control-flow protection (GCC has none for {machine})"

    linkage = "dynamically linked against the C library" if "(NEEDED)" in dynamic else "statically linked"
    check.done(f"{tool}: {count} static constructor(s), no C++ run-time library, full RELRO, {protection}, "
               f"{linkage}, position-independent")


if __name__ == "__main__":
    main()
