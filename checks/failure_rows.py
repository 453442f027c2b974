#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every failure a check can report has a row of bad input that reaches it.

Each check of the folder (each .py in it but the frame's own, check.py and run_row.py, the artefact checks' shared artefacts.py, and the tests, *_test.py)
has its rows beside it, CHECK.rows, and is asked which failures it declares (CHECK.py --failures). Each declared failure must be
the FAILURE of a fail row, and each fail row's FAILURE a declared one. Row names are CTest names: unique
across the folder.

  failure_rows.py DIR
"""

from __future__ import annotations

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check import Check  # noqa: E402

FRAME = {"check.py", "run_row.py", "artefacts.py"}
VERDICTS = {"fail", "pass", "skip", "usage"}
FAILURES = {
    "check_without_rows": "{check} has no rows beside it: {rows}",
    "rows_without_check": "{rows} is beside no check: {check}",
    "malformed_row": "{rows}:{line}: not a row: NAME, WHERE, VERDICT (fail, pass, skip or usage), FAILURE, "
                     "REASON, TAMPER and ARGUMENTS, tab-separated, none empty",
    "duplicate_row": "{rows}:{line}: row {row} is named before, in {first}",
    "failure_without_row": "{check}: failure {failure} has no row that reaches it",
    "row_of_no_failure": "{rows}:{line}: row {row} expects failure {failure}, which {check} does not declare",
}


def main() -> None:
    check = Check(FAILURES, "failure_rows.py DIR")
    (folder,) = check.arguments(1)
    folder = Path(folder)
    names: dict[str, Path] = {}
    checks = sorted(path for path in folder.glob("*.py") if path.name not in FRAME and not path.stem.endswith("_test"))
    for rows in sorted(folder.glob("*.rows")):
        if not rows.with_suffix(".py").is_file():
            check.fail("rows_without_check", rows=rows, check=rows.with_suffix(".py"))
    for path in checks:
        rows = path.with_suffix(".rows")
        if not rows.is_file():
            check.fail("check_without_rows", check=path, rows=rows)
            continue
        declared = [line.split("\t", 1)[0] for line in check.output_of(sys.executable, str(path), "--failures").splitlines()]
        reached = set()
        for number, line in enumerate(rows.read_text(encoding="utf-8").splitlines(), 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 7 or fields[2] not in VERDICTS or "" in fields:
                check.fail("malformed_row", rows=rows, line=number)
                continue
            name, _, verdict, failure = fields[:4]
            if name in names:
                check.fail("duplicate_row", rows=rows, line=number, row=name, first=names[name])
            names.setdefault(name, rows)
            if verdict != "fail":
                continue
            if failure not in declared:
                check.fail("row_of_no_failure", rows=rows, line=number, row=name, failure=failure, check=path)
            reached.add(failure)
        for failure in declared:
            if failure not in reached:
                check.fail("failure_without_row", check=path, failure=failure)
    check.done(f"{folder}: each failure of its {len(checks)} checks has a row, and each row a failure, "
               f"in {len(names)} rows")


if __name__ == "__main__":
    main()
