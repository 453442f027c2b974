#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The newline-kernel tests and the tool run under qemu-user as another processor model than the build
machine's, so that a kernel the processor check wrongly reports as usable dies of SIGILL here, or differs
from what the tests' own probe of the processor says it runs.

The x86 models: one without AVX2 (Nehalem), one with it (Haswell), one that reports AVX2 with AVX turned off,
so that the system saves no YMM registers (Haswell,-avx), and for i686 one without SSE2 (pentium2) and two
with it (Nehalem, coreduo). The other architectures' models have and lack each vector unit chosen at run time
(NEON on armhf, the vector facility on s390x, RVV 1.0 on riscv64, MSA on mips64el), and POWER8 and POWER9
run ppc64el's baseline VSX. Given EXPECTED_KERNEL, the kernel the tests report first (the best this model
runs) must be it, so that a unit that both the dispatch and the probe miss shows. The tool counts a file past
the point at which it asks the processor, so that its own check is the one exercised; a dynamically linked
tool finds its loader through QEMU_LD_PREFIX. NUBRIX_QEMU_USER tells the tests that they run under qemu-user
(tests/qemu_user.h). UNIT_TESTS "-" runs the tool alone, for a build whose unit tests are another build's
(NUBRIX_UNIT_TESTS); EXPECTED_KERNEL "-" expects none.

  cpu_model.py QEMU CPU UNIT_TESTS|- NUBRIX EXPECTED_KERNEL|-
"""

from __future__ import annotations

import re
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check import FAILED, Check  # noqa: E402

FAILURES = {
    "kernel_without_unit_tests": "the best kernel, {expected}, is known only from the unit tests",
    "kernel_tests_failed": "the newline-kernel tests failed on {cpu}",
    "another_best_kernel": "the best kernel this model runs is '{kernel}', not {expected}",
    "tool_failed": "the tool failed",
    "miscount": "nubrix -l printed '{count}', not {lines}",
}
LINES = 600000  # of 5 bytes: 3000000 bytes, past the size at which the tool asks the processor
# qemu warns of every feature of the model that it cannot emulate; none of them is one the kernels use.
NOISE = ("TCG doesn't support requested feature", "not available in the configuration")
BEST = re.compile(r"^newline kernels tested: ([^ ;]*)", re.M)


def under_qemu(check: Check, qemu: str, cpu: str, *command: str) -> subprocess.CompletedProcess[str]:
    """The program run as the model, its standard output kept and its standard error passed on, but qemu's
    warnings of features it cannot emulate."""
    try:
        run = subprocess.run([qemu, "-E", "NUBRIX_QEMU_USER=1", "-cpu", cpu, *command], capture_output=True, text=True,
                             errors="replace")
    except OSError as error:
        check.fail("unreadable", command=qemu, error=error)
        sys.exit(FAILED)
    sys.stderr.writelines(line for line in run.stderr.splitlines(True) if not any(noise in line for noise in NOISE))
    sys.stderr.flush()
    return run


def main() -> None:
    check = Check(FAILURES, "cpu_model.py QEMU CPU UNIT_TESTS|- NUBRIX EXPECTED_KERNEL|-")
    qemu, cpu, unit_tests, tool, expected = check.arguments(5)
    print(f"--- {qemu} -cpu {cpu}", flush=True)
    log = ""
    if unit_tests == "-":
        if expected != "-":
            check.fail("kernel_without_unit_tests", expected=expected)
            check.done("")
    else:
        tests = under_qemu(check, qemu, cpu, unit_tests, "--gtest_filter=*Kernel*", "--gtest_brief=1")
        log = tests.stdout
        print(log, end="", flush=True)
        if tests.returncode:
            check.fail("kernel_tests_failed", cpu=cpu)
    if expected != "-":
        best = BEST.search(log)
        kernel = best.group(1) if best else ""
        if kernel == expected:
            print(f"the best kernel this model runs is {kernel}, as expected")
        else:
            check.fail("another_best_kernel", kernel=kernel, expected=expected)
    with tempfile.TemporaryDirectory(prefix="nubrix-cpu-model.") as work:
        lines = Path(work, "lines")
        lines.write_text("line\n" * LINES)
        run = under_qemu(check, qemu, cpu, tool, "-l", str(lines))
    if run.returncode:
        check.fail("tool_failed")
    count = run.stdout.rstrip("\n")
    if count == str(LINES):
        print(f"nubrix -l counted {LINES} lines")
    else:
        check.fail("miscount", count=count, lines=LINES)
    check.done(f"on {cpu}, {'the tool counts' if unit_tests == '-' else 'the newline-kernel tests pass and the tool counts'}")


if __name__ == "__main__":
    main()
