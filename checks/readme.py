#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every command of a README's console examples prints exactly the lines shown under it.

An example is a line "$ COMMAND" in a block opened by a line "```console" and closed by "```", and what it
must print is each line after it up to the next "$ " line or the block's end. It is run by bash from the
README's folder, with the tool's folder first in PATH so that "nubrix" is the tool, and what it prints on both
streams is compared, its trailing newlines aside, whatever its status: an example may show an error. A "$ "
line outside such a block, in a block of another kind or in the text, is no example.

  readme.py README BIN_DIR
"""

from __future__ import annotations

import difflib
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check import Check  # noqa: E402

FAILURES = {
    "otherwise": "this example prints otherwise: $ {command}",
    "no_examples": "no console examples found in {readme}",
}


def examples(text: str) -> list[tuple[str, list[str]]]:
    """Each example's command and the lines shown under it, in the README's order."""
    found: list[tuple[str, list[str]]] = []
    command, shown, in_block = None, [], False
    for line in text.splitlines():
        if not in_block:
            in_block = line == "```console"
            continue
        if line == "```" or line.startswith("$ "):
            if command is not None:
                found.append((command, shown))
            command, shown = None, []
            if line == "```":
                in_block = False
            else:
                command = line[2:]
            continue
        shown.append(line)
    return found


def main() -> None:
    check = Check(FAILURES, "readme.py README BIN_DIR")
    readme, bin_dir = check.arguments(2)
    readme = Path(readme).resolve()
    try:
        text = readme.read_text(encoding="utf-8")
    except (OSError, UnicodeDecodeError) as error:
        check.fail("unreadable", command="readme.py", error=error)
        check.done("")
    os.environ["PATH"] = f"{Path(bin_dir).resolve()}{os.pathsep}{os.environ.get('PATH', '')}"
    os.chdir(readme.parent)
    found = examples(text)
    for command, shown in found:
        # Both streams as one, in the order printed, as a terminal shows them.
        printed = check.output_of("bash", "-c", f"exec 2>&1\n{command}", may_fail=True).rstrip("\n")
        if printed != "\n".join(shown):
            check.fail("otherwise", command=command)
            sys.stdout.writelines(difflib.unified_diff([f"{line}\n" for line in shown],
                                                       [f"{line}\n" for line in printed.split("\n")],
                                                       "shown", "printed"))
    if not found:
        check.fail("no_examples", readme=readme)
    check.done(f"README: all {len(found)} example commands print what is shown")


if __name__ == "__main__":
    main()
