#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The instructions of an optional vector unit appear in the executable only inside the one function allowed
them: the kernel that the dispatch runs only where the processor has the unit.

Its file is compiled with the unit enabled, so a slip there (an inline function of a shared header emitted in
that file and kept by the linker, the flags given to another file) would put the unit's instructions into
code that runs on every processor, and a processor without the unit dies of SIGILL.

  kernel_isolation.py OBJDUMP EXECUTABLE FUNCTION   (OBJDUMP the target's)
"""

from __future__ import annotations

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check import Check  # noqa: E402

FAILURES = {
    "unknown_format": "no optional vector unit known for file format '{format}'",
    "outside": "{count} instructions of the optional vector unit outside {allowed}, the first in {function}: "
               "{instruction}",
    "none_inside": "no instruction of the optional vector unit in {allowed}: the pattern or the kernel is wrong",
}
# The unit's mark in an instruction, "mnemonic operands", by the file format objdump names.
UNITS = {
    # NEON: q registers, d16-d31 (VFPv3-D16 has 16), element loads and stores, integer lanes
    "elf32-littlearm": r"[ ,{}]q([0-9]|1[0-5])([^0-9]|$)|[ ,{}-]d(1[6-9]|2[0-9]|3[01])([^0-9]|$)|^v(ld|st)[1-4]\.|"
                       r"\.(i8|i16|i64|s8|u8|s16|u16|p8)( |$)",
    "elf64-s390": r"%v[0-9]",  # vector registers
    "elf64-tradlittlemips": r"\$w[0-9]",  # MSA registers
    "elf64-tradbigmips": r"\$w[0-9]",
    "elf64-littleriscv": r"^v",  # RVV: every mnemonic beginning with v
}
FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
INSTRUCTION = re.compile(r"^ +[0-9a-f]+:\t([^\t]*)\t?(.*)$")
BRANCH = re.compile(r"^(b|cb|j|call)")  # its operand is an address, not a register


def main() -> None:
    check = Check(FAILURES, "kernel_isolation.py OBJDUMP EXECUTABLE FUNCTION")
    objdump, executable, allowed = check.arguments(3)
    disassembly = check.output_of(objdump, "-d", "--no-show-raw-insn", executable)
    form = re.search(r"file format (.*)$", disassembly, re.M)
    form = form.group(1) if form else ""
    if form not in UNITS:
        check.fail("unknown_format", format=form)
        check.done("")
    unit = re.compile(UNITS[form])
    inside, outside, function = 0, [], ""
    for line in disassembly.splitlines():
        if named := FUNCTION.match(line):
            function = named.group(1)
            continue
        if not (instruction := INSTRUCTION.match(line)) or BRANCH.match(instruction.group(1)):
            continue
        # Comments hold literal addresses and values, and <symbol> an address's name.
        operands = re.sub(r"<.*$", "", re.sub(r"[;@#!].*$", "", instruction.group(2)))
        text = f"{instruction.group(1)} {operands}"
        if unit.search(text):
            if allowed in function:
                inside += 1
            else:
                outside.append((function, text))
    if outside:
        check.fail("outside", count=len(outside), allowed=allowed, function=outside[0][0], instruction=outside[0][1])
        for function, text in outside[:20]:
            print(f"{function}\t{text}")
    if inside == 0:
        check.fail("none_inside", allowed=allowed)
    check.done(f"{inside} instructions of the optional vector unit, all in {allowed}")


if __name__ == "__main__":
    main()
