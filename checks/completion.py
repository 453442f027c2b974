#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The completion for a shell (bash, zsh or fish) offers the flags while flags may come, one file name after
them, and nothing once the file name has been given (nubrix ignores later arguments).

A name that begins with "-" is offered only after "--" (before it, nubrix takes it for a flag), and a flag
with a value ("-l=false") is a flag like any other, though bash splits it at "=". Each shell runs the real
completion script, in a folder holding notes.txt and -notes.txt: bash calls its function as readline would;
zsh's completion system calls _files and compadd, which are stood in for with what they would offer, after
compinit has shown that the script registers itself for nubrix; fish is asked what a TAB would offer
(complete -C), and each flag's description beside it is compared too. Skipped (77) where the shell is not
installed.

  completion.py SHELL COMPLETION_FILE   (SHELL bash, zsh or fish, by name or path)
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check import SKIP, USAGE, Check  # noqa: E402

FAILURES = {
    "offers": "{shell} completion: nubrix {line}<TAB> gave [{got}], expected [{want}]",
    "not_registered": "compinit does not register _nubrix for nubrix, but '{registered}'",
    "described": "fish completion: nubrix -<TAB> describes the flags otherwise: [{described}]",
}
USAGE_LINE = "completion.py SHELL COMPLETION_FILE (SHELL: bash, zsh or fish)"
# What each line, nubrix and the words given, offers for its last word, sorted.
CASES = [
    ("-- -c -h -l", ["-"]),
    ("-c", ["-c"]),
    ("-- -c -h -l", ["-l", "-"]),
    ("", ["-l", "-n"]),
    ("notes.txt", ["-l", ""]),
    ("notes.txt", ["-l", "no"]),
    ("-notes.txt", ["--", "-n"]),
    ("-notes.txt", ["-l", "--", "-n"]),
    ("-notes.txt notes.txt", ["-c", "--", ""]),
    ("", ["--", "notes.txt", ""]),
    ("", ["notes.txt", ""]),
    ("", ["-c", "notes.txt", "-"]),
    # A flag with a value is one argument, "=" and all.
    ("notes.txt", ["-l=false", ""]),
    ("notes.txt", ["-c=true", "-l=0", "no"]),
    ("-- -c -h -l", ["-l=false", "-"]),
    ("", ["-l="]),
    # An empty value too: "-l=" is a flag, and the file name may follow it.
    ("notes.txt", ["-l=", ""]),
    ("-notes.txt notes.txt", ["-l=false", "--", ""]),
    ("", ["-l=false", "notes.txt", ""]),
]
# fish shows a description beside each flag: its offers for "nubrix -" are compared whole, in name order.
FISH_FLAGS = ["--\tend of the flags", "-c\tprint the byte counts", "-h\tprint the usage listing",
              "-l\tprint the line counts"]

# The line ends at the cursor; the words as readline gives them to the function.
BASH = """set -uo pipefail
source "$1" || exit 3
COMP_LINE=$2
shift 2
COMP_WORDS=("$@")
COMP_POINT=${#COMP_LINE}
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMPREPLY=()
_nubrix
printf '%s\\n' "${COMPREPLY[@]}"
"""
ZSH = r"""script=$1; shift
words=(nubrix "$@"); CURRENT=$#words
compadd() {  # offers, as the completion system would, the candidates that match the word
  [[ $1 == -- ]] && shift
  local candidate
  for candidate; do [[ $candidate == ${words[CURRENT]}* ]] && print -r -- $candidate; done
  return 0
}
_files() {  # the names that begin with the word, less those that -F (PATTERNS) ignores
  local -a ignored
  [[ $1 == -F ]] && ignored=(${=${${2#\(}%\)}})
  local name pattern
  for name in ${words[CURRENT]}*(N); do
    for pattern in $ignored; do [[ $name == ${~pattern} ]] && continue 2; done
    print -r -- $name
  done
}
source $script || true
"""
ZSH_REGISTERED = "fpath=($1 $fpath); autoload -U compinit; compinit -u -d $2; print -r -- $_comps[nubrix]"


def bash_words(words: list[str]) -> list[str]:
    """COMP_WORDS as readline makes them: each argument split into pieces at each run of "=" (it is in
    COMP_WORDBREAKS), so that "-l=false" is "-l", "=" and "false"."""
    pieces = ["nubrix"]
    for word in words:
        split = False
        while match := re.fullmatch(r"([^=]*)(=+)(.*)", word, re.S):
            if match.group(1):
                pieces.append(match.group(1))
            pieces.append(match.group(2))
            word = match.group(3)
            split = True
        if word or not split:
            pieces.append(word)
    return pieces


def offers(check: Check, command: list[str], cwd: str) -> list[str]:
    """What the shell run as COMMAND printed, a candidate a line: one that fails has not read the script."""
    run = subprocess.run(command, cwd=cwd, capture_output=True, text=True, errors="replace")
    if run.returncode:
        check.fail("unreadable", command=command[0], error=run.stderr.strip() or f"status {run.returncode}")
        sys.exit(1)
    return run.stdout.splitlines()


def main() -> None:
    check = Check(FAILURES, USAGE_LINE)
    shell, script = check.arguments(2)
    if shutil.which(shell) is None:
        print(f"skipped: {shell} is not installed")
        sys.exit(SKIP)
    kind = os.path.basename(shell)
    if kind not in ("bash", "zsh", "fish"):
        print(f"unknown shell {kind}: usage: {USAGE_LINE}")
        sys.exit(USAGE)
    script = os.path.realpath(script)
    try:
        Path(script).read_bytes()
    except OSError as error:
        check.fail("unreadable", command=shell, error=error)
        sys.exit(1)
    with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryDirectory() as scratch:
        for name in ("notes.txt", "-notes.txt"):
            Path(folder, name).touch()
        if kind == "zsh":
            registered = offers(check, [shell, "-f", "-c", ZSH_REGISTERED, "zsh", os.path.dirname(script),
                                        f"{scratch}/zcompdump"], folder)
            registered = " ".join(registered)
            if registered != "_nubrix":
                check.fail("not_registered", registered=registered)
                check.done("")
        for want, words in CASES:
            line = " ".join(["nubrix", *words])
            if kind == "bash":
                command = [shell, "-c", BASH, "bash", script, line, *bash_words(words)]
            elif kind == "zsh":
                command = [shell, "-f", "-c", ZSH, "zsh", script, *words]
            else:
                command = [shell, "--no-config", "-c", "source $argv[1]; complete -C $argv[2]", script, line]
            got = " ".join(sorted(offer.split("\t")[0] for offer in offers(check, command, folder) if offer))
            if got != want:
                check.fail("offers", shell=kind, line=" ".join(words), got=got, want=want)
        if kind == "fish":
            described = sorted(offers(check, [shell, "--no-config", "-c", 'source $argv[1]; complete -C "nubrix -"',
                                              script], folder))
            if described != FISH_FLAGS:
                check.fail("described", described=" ".join(line.replace("\t", ":") for line in described))
    check.done(f"{kind} completion: all cases pass")


if __name__ == "__main__":
    main()
