# SPDX-License-Identifier: MIT
"""The frame every check in this folder runs in.

A check declares FAILURES: each failure it can report, by key, with the text it prints (str.format fields
fill in what it found). It reports one through Check.fail, which prints "FAIL: " and the text. Run with
--failures alone, it lists them, KEY<TAB>TEXT a line, and does nothing else: that is how its rows of bad input
(CHECK.rows beside it) are required to reach each one. Exit status: 0 when nothing failed, 1 when something
did, 2 when given arguments it does not take, 77 (CTest's skip) when it cannot judge its input.
"""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

FAILED, USAGE, SKIP = 1, 2, 77


class Check:
    def __init__(self, failures: dict[str, str], usage: str):
        # Every check reads its input through other programs, and one that cannot read it gives no verdict.
        self.failures = failures | {"unreadable": "{command} could not read the input: {error}"}
        self.usage = usage
        self.failed = False

    def arguments(self, count: int) -> list[str]:
        """The command line's arguments, exactly `count` of them; --failures alone lists the failures."""
        argv = sys.argv[1:]
        if argv == ["--failures"]:
            for key, text in self.failures.items():
                print(f"{key}\t{text}")
            sys.exit(0)
        if len(argv) != count:
            print(f"usage: {self.usage}", file=sys.stderr)
            sys.exit(USAGE)
        return argv

    def fail(self, key: str, **found: object) -> None:
        print("FAIL: " + self.failures[key].format(**found), flush=True)
        self.failed = True

    def output_of(self, *command: str, may_fail: bool = False) -> str:
        """What a program prints to its standard output. One that is missing, or fails where it may not, fails
        the check and ends it: nothing can be judged from what it did not say."""
        try:
            run = subprocess.run(command, capture_output=True, text=True, errors="replace")
        except OSError as error:
            self.fail("unreadable", command=" ".join(command), error=error)
            sys.exit(FAILED)
        if run.returncode and not may_fail:
            self.fail("unreadable", command=" ".join(command), error=run.stderr.strip() or f"status {run.returncode}")
            sys.exit(FAILED)
        return run.stdout

    def read_text(self, path: str) -> str:
        """The text of a file the check judges. One it cannot read fails the check and ends it."""
        try:
            with open(path, encoding="utf-8") as file:
                return file.read()
        except (OSError, UnicodeDecodeError) as error:
            self.fail("unreadable", command=Path(sys.argv[0]).name, error=error)
            sys.exit(FAILED)

    def done(self, summary: str) -> None:
        """Ends the run: the summary when nothing failed, status 1 when something did."""
        if self.failed:
            sys.exit(FAILED)
        print(summary)
        sys.exit(0)


