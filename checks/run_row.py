#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a check on the input of one of its rows, and requires the row's verdict.

  run_row.py CHECK ROWS NAME WORK [ARGUMENT...]

CHECK is a check of this folder, run with this interpreter on the ARGUMENTs, the row's input; ROWS its rows
(CHECK.rows, as the build configured it: its @NAME@ replaced by the build's values), NAME the row, and WORK
the row's own folder, made empty. The row's TAMPER, unless it is -, is a shell command run there first, which
makes the input from good files (a copy of one, changed one way): a TAMPER that fails fails the row, and one
that exits with 77 skips it, saying why. Stand-ins it leaves in WORK/bin come first in the check's PATH. A
row's verdict:
  fail   the check fails (status 1: not 0, nor 77, the skip, nor 2, a refusal), printing the line of the
         row's FAILURE, one of the check's FAILURES, and that line holds the row's REASON. The line is known
         from the text the check declares for it (what --failures lists), each field matching anything: a
         check that fails for another reason than the row's, or says it in other words, fails the row.
  pass   the check passes, reporting no failure;
  skip   it skips (77), and usage: it refuses its arguments (2), saying REASON either way.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys

STATUS = {"pass": 0, "skip": 77, "usage": 2}
VERDICTS = ("fail", *STATUS)


def refuse(reason: str) -> None:
    print(f"FAIL: {reason}", flush=True)
    sys.exit(1)


def rows_of(path: str) -> dict[str, list[str]]:
    """A rows file's rows by name: NAME, WHERE, VERDICT, FAILURE, REASON, TAMPER, ARGUMENTS a line,
    tab-separated, lines starting with # aside."""
    with open(path, encoding="utf-8") as text:
        lines = [line.rstrip("\n").split("\t") for line in text if line.strip() and not line.startswith("#")]
    return {fields[0]: fields for fields in lines}


def declared(check: str) -> dict[str, str]:
    listing = subprocess.run([sys.executable, check, "--failures"], capture_output=True, text=True)
    if listing.returncode:
        refuse(f"{check} --failures exited with status {listing.returncode}: {listing.stderr.strip()}")
    return dict(line.split("\t", 1) for line in listing.stdout.splitlines())


def line_pattern(text: str) -> re.Pattern[str]:
    """The line a failure's text prints: its literal parts as they stand, each field anything."""
    parts = re.split(r"\{[^{}]*\}", text)
    return re.compile("FAIL: " + ".*".join(re.escape(part) for part in parts))


def main() -> None:
    if len(sys.argv) < 5:
        print("usage: run_row.py CHECK ROWS NAME WORK [ARGUMENT...]", file=sys.stderr)
        sys.exit(2)
    check, rows, name, work, *arguments = sys.argv[1:]
    row = rows_of(rows).get(name)
    if row is None or len(row) != 7 or row[2] not in VERDICTS:
        refuse(f"{rows} has no row {name} of seven fields and a verdict of {', '.join(VERDICTS)}")
    _, _, verdict, failure, reason, tamper, _ = row
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if tamper != "-":
        made = subprocess.run(["sh", "-c", tamper], cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors="replace")
        print(made.stdout, end="")
        if made.returncode == 77:
            sys.exit(77)
        if made.returncode:
            refuse(f"the row's tamper exited with status {made.returncode}: {tamper}")
    environment = dict(os.environ)
    if os.path.isdir(os.path.join(work, "bin")):
        environment["PATH"] = os.path.join(work, "bin") + os.pathsep + environment.get("PATH", "")
    run = subprocess.run([sys.executable, check, *arguments], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, errors="replace", env=environment)
    print(run.stdout, end="")
    print(f"--- {check} {' '.join(arguments)} exited with status {run.returncode}")
    reports = [line for line in run.stdout.splitlines() if line.startswith("FAIL: ")]
    if verdict == "fail":
        failures = declared(check)
        if failure not in failures:
            refuse(f"{check} declares no failure {failure}")
        if run.returncode in (0, 77):
            refuse(f"the check {'passed' if run.returncode == 0 else 'skipped'} a bad input")
        if run.returncode != 1:
            refuse(f"the check failed with status {run.returncode}, not 1")
        pattern = line_pattern(failures[failure])
        lines = [line for line in reports if pattern.fullmatch(line)]
        if not lines:
            refuse(f"the check failed, but not reporting {failure} ('{failures[failure]}')")
        if not any(reason in line for line in lines):
            refuse(f"the check reported {failure}, but not saying '{reason}'")
    else:
        if run.returncode != STATUS[verdict]:
            refuse(f"the check exited with status {run.returncode}, not {STATUS[verdict]} ({verdict})")
        if reports:
            refuse(f"the check reported a failure, and {verdict} allows none")
        if reason not in run.stdout:
            refuse(f"the check said nothing of '{reason}'")
    print(f"the check's verdict is the expected one: {verdict}")


if __name__ == "__main__":
    main()
