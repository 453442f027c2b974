#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""run_row.py gives each row's verdict: a stand-in check, told how to behave, is run on rows of each verdict,
and each way it can be wrong about a row must fail that row, naming why."""

from __future__ import annotations

import subprocess
import sys
import tempfile
from pathlib import Path

RUNNER = Path(__file__).resolve().parent / "run_row.py"
STAND_IN = '''import sys
if sys.argv[1:] == ["--failures"]:
    if "unlistable" in __file__:
        sys.exit("cannot list")
    print("gone\\t{what} is gone")
    print("late\\t{what} is late, by {minutes} minutes")
    sys.exit(0)
say, status = {
    "pass": ("all there", 0), "other_summary": ("something else", 0), "gone": ("FAIL: x is gone", 1),
    "late": ("FAIL: x is late, by 3 minutes", 1), "silent": ("", 1), "gone_but_passes": ("FAIL: x is gone\\nall there", 0),
    "gone_for_good": ("FAIL: x is gone for good", 1),
    "skip": ("skipped: no tool", 77), "usage": ("usage: a.py MODE", 2), "gone_refused": ("FAIL: x is gone", 2),
    "made": ("FAIL: x is " + open(sys.argv[2] + "/input").read().strip(), 1) if sys.argv[1:2] == ["made"] else None,
    # what the program `what`, a stand-in the tamper left, says
    "stood_in": ("FAIL: x is " + __import__("subprocess").run("what", capture_output=True, text=True).stdout.strip(), 1)
    if sys.argv[1:2] == ["stood_in"] else None,
}[sys.argv[1] if len(sys.argv) > 1 else "pass"]
print(say)
sys.exit(status)
'''
ROWS = """# rows of the stand-in
gone\t-\tfail\tgone\tx is gone\t-\tx
gone_elsewhere\t-\tfail\tgone\ty is gone\t-\tx
late\t-\tfail\tlate\tby 3 minutes\t-\tx
lost\t-\tfail\tlost\tx is lost\t-\tx
all_there\t-\tpass\t-\tall there\t-\tx
no_tool\t-\tskip\t-\tno tool\t-\tx
refused\t-\tusage\t-\tusage: a.py\t-\tx
short\t-\tfail\tgone\tx is gone\tx
odd_verdict\t-\tfails\tgone\tx is gone\t-\tx
made\t-\tfail\tgone\tx is gone\techo gone >input\tx
not_made\t-\tfail\tgone\tx is gone\tfalse\tx
cannot_make\t-\tfail\tgone\tx is gone\techo 'skipped: no git'; exit 77\tx
stood_in\t-\tfail\tgone\tx is gone\tmkdir bin && printf '#!/bin/sh\\necho gone' >bin/what && chmod +x bin/what\tx
"""
# (check, row, how the stand-in behaves, the runner's status, what it must say)
CASES = [
    ("a", "gone", "gone", 0, "the check's verdict is the expected one: fail"),
    ("a", "late", "late", 0, "the check's verdict is the expected one: fail"),
    ("a", "gone", "pass", 1, "FAIL: the check passed a bad input"),
    ("a", "gone", "gone_but_passes", 1, "FAIL: the check passed a bad input"),
    ("a", "gone", "skip", 1, "FAIL: the check skipped a bad input"),
    ("a", "gone", "gone_refused", 1, "FAIL: the check failed with status 2, not 1"),
    ("a", "gone", "late", 1, "FAIL: the check failed, but not reporting gone"),
    ("a", "gone", "gone_for_good", 1, "FAIL: the check failed, but not reporting gone"),
    ("a", "gone", "silent", 1, "FAIL: the check failed, but not reporting gone"),
    ("a", "gone_elsewhere", "gone", 1, "FAIL: the check reported gone, but not saying 'y is gone'"),
    ("a", "lost", "gone", 1, "declares no failure lost"),
    ("a", "all_there", "pass", 0, "the check's verdict is the expected one: pass"),
    ("a", "all_there", "gone", 1, "FAIL: the check exited with status 1, not 0 (pass)"),
    ("a", "all_there", "gone_but_passes", 1, "FAIL: the check reported a failure, and pass allows none"),
    ("a", "all_there", "other_summary", 1, "FAIL: the check said nothing of 'all there'"),
    ("a", "no_tool", "skip", 0, "the check's verdict is the expected one: skip"),
    ("a", "no_tool", "pass", 1, "FAIL: the check exited with status 0, not 77 (skip)"),
    ("a", "refused", "usage", 0, "the check's verdict is the expected one: usage"),
    ("a", "refused", "skip", 1, "FAIL: the check exited with status 77, not 2 (usage)"),
    ("a", "short", "gone", 1, "has no row short of seven fields"),
    ("a", "absent", "gone", 1, "has no row absent of seven fields"),
    ("a", "odd_verdict", "gone", 1, "has no row odd_verdict of seven fields and a verdict of fail, pass"),
    # the check's arguments may be none; the runner's own are four at least
    ("a", "all_there", None, 0, "the check's verdict is the expected one: pass"),
    ("a", "all_there", "no WORK", 2, "usage: run_row.py CHECK ROWS NAME WORK [ARGUMENT...]"),
    # the tamper runs in the row's folder, emptied first, before the check: here the stand-in reads what it made
    ("a", "made", "made", 0, "the check's verdict is the expected one: fail"),
    ("a", "not_made", "gone", 1, "FAIL: the row's tamper exited with status 1: false"),
    ("a", "cannot_make", "gone", 77, "skipped: no git"),
    ("a", "stood_in", "stood_in", 0, "the check's verdict is the expected one: fail"),
    ("unlistable", "gone", "gone", 1, "unlistable.py --failures exited with status 1: cannot list"),
]


def main() -> int:
    wrong = 0
    with tempfile.TemporaryDirectory() as scratch:
        for name in ("a", "unlistable"):
            (Path(scratch) / f"{name}.py").write_text(STAND_IN)
            (Path(scratch) / f"{name}.rows").write_text(ROWS)
        for check, row, behaviour, status, says in CASES:
            work = f"{scratch}/work"
            Path(work).mkdir(exist_ok=True)
            (Path(work) / "left").write_text("from the row before")
            runner = [sys.executable, RUNNER, f"{scratch}/{check}.py", f"{scratch}/{check}.rows"]
            runner += [row] if behaviour == "no WORK" else [row, work] + ([behaviour, work] if behaviour else [])
            run = subprocess.run(runner, capture_output=True, text=True)
            refused_first = row in ("short", "absent", "odd_verdict") or behaviour == "no WORK"
            if (Path(work) / "left").exists() and not refused_first:
                run.returncode, run.stdout = -1, f"the row's folder still holds what the row before left\n{run.stdout}"
            if run.returncode != status or says not in run.stdout + run.stderr:
                wrong += 1
                print(f"FAIL: row {row} of {check}, the check behaving as {behaviour}: status {run.returncode}, "
                      f"not {status}, or no '{says}' in:\n{run.stdout}{run.stderr}")
    if wrong:
        return 1
    print(f"the row runner gives the expected verdict in all {len(CASES)} cases")
    return 0


if __name__ == "__main__":
    sys.exit(main())
