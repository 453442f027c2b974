#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lists the loops of the newline kernels in an object or executable, from its disassembly.

A loop is a backward branch within one function: its instructions are those from the branch target to the
branch, plus the delay slot on MIPS and SPARC. For each kernel function it prints every loop with its number
of instructions; the counting loop's instructions per 128 bytes follow from the bytes one pass counts.
usage: kernel_loops.py OBJDUMP FILE [FUNCTION_SUBSTRING]"""
import re
import subprocess
import sys

objdump, path = sys.argv[1], sys.argv[2]
wanted = sys.argv[3] if len(sys.argv) > 3 else "countNewlines"
text = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", path], check=True, capture_output=True,
                      text=True).stdout
delay_slot = re.search(r"file format elf\d+-(trad|trad)?(little|big)?mips|sparc", text) is not None

functions = {}
name = None
for line in text.splitlines():
    header = re.match(r"^([0-9a-f]+) <(.*)>:$", line)
    if header:
        name = header.group(2)
        functions[name] = []
        continue
    instruction = re.match(r"^\s+([0-9a-f]+):\s+(\S.*)$", line)
    if instruction and name is not None:
        functions[name].append((int(instruction.group(1), 16), instruction.group(2).strip()))

for name, instructions in functions.items():
    if wanted not in name or not instructions:
        continue
    addresses = [address for address, _ in instructions]
    loops = []
    for index, (address, code) in enumerate(instructions):
        target = re.search(r"\b([0-9a-f]+) <[^>+]*(\+0x[0-9a-f]+)?>", code)
        if not target:
            continue
        to = int(target.group(1), 16)
        if addresses[0] <= to < address:
            last = index + 1 if delay_slot and index + 1 < len(instructions) else index
            count = sum(1 for a in addresses[: last + 1] if a >= to)
            loops.append((to, address, count))
    print(f"{name}:")
    for start, end, count in sorted(loops):
        print(f"  loop {start:#x}..{end:#x}: {count} instructions")
