#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Mutation testing of src/ and of the checks' scripts: plants one fault at a time in a scratch copy of the
tree and runs the tests.

The faults are generated from the code itself, token by token (comments, strings, character literals and
preprocessor lines are never touched):
  relational   each comparison to its neighbours: < and <=, > and >=, == and !=
  constant     an integer constant in a comparison or a bound (an array's size, a constexpr limit) moved by one
  value        an integer constant that is the whole value of an assignment or an initialiser, of a branch of
               a conditional in one, or an element of a braced initialiser, moved by one
  logical      && and || swapped
  negation     a ! dropped
  operand      one side of a && or || dropped
  early-exit   a return inside a conditional path, or a call that ends the run (exitNow, fatalReport,
               dieOfBrokenPipe, __builtin_trap, _exit), removed
Arid code is left alone: static_assert (checked by the compiler alone), template argument lists, operator
declarations, and the generated Unicode table. A script gets the faults of its language, a shell script
(.sh) those of tools/mutate_shell.py and a Python one (.py) those of tools/mutate_python.py, and only the tests
that run it run for them: a script has no object code to compare.

Each worker owns a copy of the tree under the scratch directory with its own build directory per preset,
configured once and then rebuilt incrementally. A fault is run on the first preset; only the faults that it
did not catch go on to the next one. A fault that does not build counts as caught by the compiler (CI builds
with -Werror), reported apart from the kills; a test run that outlives the timeout counts as a kill.

Faults argued equivalent are listed in tools/mutate_equivalents.txt, one a line:
  FILE <TAB> the mutated line's text, trimmed <TAB> the mutation <TAB> the reason
The key holds no line number, so it survives edits elsewhere in the file. The report prints each survivor
in that form, ready to be argued. A fault that no preset tried (its code is built only elsewhere, no test runs
its script, or its preset could not run) gets no verdict: it is counted as not tried, never as caught or as
the same object code. A preset that cannot run is named with its reason in one line. The exit status is 2 if
a preset did not run (or on a usage error), 1 if a survivor is not argued or a fault was not tried, 0
otherwise. A fault after which /dev/null is no longer the null device stops the run (status 3), naming it:
no verdict after it can be trusted.
"""

from __future__ import annotations

import argparse
import ast
import concurrent.futures
import contextlib
import dataclasses
import hashlib
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mutate_python  # noqa: E402
import mutate_shell  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
EQUIVALENTS = ROOT / "tools" / "mutate_equivalents.txt"
GENERATED = {"src/unicode_printable_table.cc", "src/unicode_printable_table.h"}
DEFAULT_PRESETS = ["test", "asan", "s390x", "mips64el", "aarch64", "armhf", "ppc64el", "riscv64", "i686"]
# Code that only some targets compile: a fault there is tried only on the presets that build it.
TARGET_ONLY = {
    "src/newline_kernel/neon.cc": {"aarch64", "armhf"},
    "src/newline_kernel/swar.cc": {"s390x", "mips64el", "aarch64", "armhf", "ppc64el", "riscv64", "i686"},
    "src/newline_kernel/sse2.cc": {"test", "asan", "i686"},
    "src/newline_kernel/avx2.cc": {"test", "asan"},
    "src/newline_kernel/vsx.cc": {"ppc64el"},
    "src/newline_kernel/zvector.cc": {"s390x"},
    "src/newline_kernel/msa.cc": {"mips64el"},
    "src/newline_kernel/rvv.cc": {"riscv64"},
}
# Every test's redirections take the null device for granted. A fault that blinds a check's own guard can let
# the check's bad input loose on the machine (as root, a report step handed /dev/null for its output replaces
# it with a regular file), and every verdict after it, in this run and beside it, means nothing: the run stops.
NULL_DEVICE = "/dev/null"
# The checks' self-tests: they feed the checks their rows, and a fault in one only weakens a test, which no test
# can catch. Named, they are left out with a line that says so.
SELF_TESTS = {"tests/check_package_checks.sh", "tests/check_tool_checks.sh", "tests/check_recipe_checks.sh",
              "tests/expect_check.sh"}
NO_RETURN_CALLS = {"exitNow", "fatalReport", "dieOfBrokenPipe", "__builtin_trap", "_exit", "exit", "abort"}

# ---------------------------------------------------------------------------------------------- tokens


@dataclasses.dataclass(frozen=True)
class Token:
    kind: str  # ident, number, punct, string, char
    text: str
    start: int  # offset in the file
    end: int
    line: int  # 1-based


PUNCTUATORS = sorted(
    """>>= <<= <=> ... -> ++ -- << >> <= >= == != && || += -= *= /= %= &= |= ^= ::
    { } [ ] ( ) ; : , . ? ~ ! + - * / % ^ & | = < > #""".split(),
    key=len,
    reverse=True,
)
IDENT = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")
NUMBER = re.compile(r"\.?[0-9](?:[eEpP][+-]|[0-9A-Za-z_.']|)*")
ENCODING_PREFIX = re.compile(r"(?:u8|u|U|L)?R?(?=[\"'])")


def tokenize(text: str) -> list[Token]:
    """C and C++ tokens of `text`, without comments, string or character literals' insides, and preprocessor
    lines (a # that starts a line, with its continuations)."""
    tokens: list[Token] = []
    i, line, n = 0, 1, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
            at_line_start = True
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        if c == "\\" and text.startswith("\n", i + 1):
            i += 2
            line += 1
            continue
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 2 if text.startswith("\\\n", i) else 1
            continue
        if text.startswith("/*", i):
            close = text.find("*/", i + 2)
            close = n if close < 0 else close + 2
            line += text.count("\n", i, close)
            i = close
            continue
        if c == "#" and at_line_start:
            while i < n and text[i] != "\n":
                if text.startswith("\\\n", i):
                    line += 1
                    i += 2
                elif text.startswith("/*", i):
                    close = text.find("*/", i + 2)
                    close = n if close < 0 else close + 2
                    line += text.count("\n", i, close)
                    i = close
                else:
                    i += 1
            continue
        at_line_start = False
        prefix = ENCODING_PREFIX.match(text, i)
        if prefix and (c in "\"'" or prefix.end() > i):
            j = prefix.end()
            quote = text[j]
            if "R" in text[i:j] and quote == '"':
                delimiter = text[j + 1 : text.index("(", j)]
                close = text.index(")" + delimiter + '"', j) + len(delimiter) + 2
            else:
                close = j + 1
                while close < n and text[close] != quote:
                    close += 2 if text[close] == "\\" else 1
                close += 1
            kind = "string" if quote == '"' else "char"
            tokens.append(Token(kind, text[i:close], i, close, line))
            line += text.count("\n", i, close)
            i = close
            continue
        match = IDENT.match(text, i)
        if match:
            tokens.append(Token("ident", match.group(), i, match.end(), line))
            i = match.end()
            continue
        match = NUMBER.match(text, i)
        if match:
            tokens.append(Token("number", match.group(), i, match.end(), line))
            i = match.end()
            continue
        for punct in PUNCTUATORS:
            if text.startswith(punct, i):
                tokens.append(Token("punct", punct, i, i + len(punct), line))
                i += len(punct)
                break
        else:
            tokens.append(Token("punct", c, i, i + 1, line))
            i += 1
    return tokens


# ---------------------------------------------------------------------------------------------- faults


@dataclasses.dataclass
class Mutant:
    file: str  # relative to the tree's root
    line: int  # of the token the mutation is named after
    operator: str
    description: str  # e.g. "`<` -> `<=`"; with the line's text and the file it forms the key
    start: int  # the replaced span of the file
    end: int
    replacement: str
    original: str
    line_text: str = ""
    key: tuple[str, str, str] = ("", "", "")
    # The file's text the fault was made from: the working tree may change while a run goes on (a merge, an
    # edit), and the span planted in other text would be another fault, in another place.
    source: str = dataclasses.field(default="", repr=False, compare=False)

    def apply(self, text: str) -> str:
        return text[: self.start] + self.replacement + text[self.end :]

    def planted(self) -> str:
        return self.apply(self.source)


RELATIONAL = {"<": ["<="], "<=": ["<"], ">": [">="], ">=": [">"], "==": ["!="], "!=": ["=="]}
OPENERS = {"(": ")", "[": "]", "{": "}"}
CLOSERS = {v: k for k, v in OPENERS.items()}


def matching(tokens: list[Token], index: int) -> int:
    """Index of the bracket that closes the one opening at `index`."""
    depth = 0
    for j in range(index, len(tokens)):
        t = tokens[j].text
        if t in OPENERS:
            depth += 1
        elif t in CLOSERS:
            depth -= 1
            if depth == 0:
                return j
    return len(tokens) - 1


def template_brackets(tokens: list[Token]) -> set[int]:
    """Indices of < and > (and >>) tokens that open or close a template argument list: after a name, a < whose
    matching > comes before anything that ends an expression (; { } && || or an unmatched closer)."""
    angles: set[int] = set()
    for i, tok in enumerate(tokens):
        if tok.text != "<" or i == 0:
            continue
        before = tokens[i - 1]
        if not (before.kind == "ident" and before.text not in ("return",)) and before.text != "template":
            continue
        depth, j = 1, i + 1
        while j < len(tokens):
            t = tokens[j].text
            if t in OPENERS:
                j = matching(tokens, j) + 1
                continue
            if t in (";", "{", "}", "&&", "||") or t in CLOSERS:
                break
            if t == "<" and tokens[j - 1].kind == "ident":
                depth += 1
            elif t == ">":
                depth -= 1
            elif t == ">>":
                depth -= 2
            if depth <= 0:
                angles.update((i, j))
                break
            j += 1
    return angles


def arid_ranges(tokens: list[Token]) -> list[tuple[int, int]]:
    """Token index ranges no fault is planted in: static_assert's arguments, which only the compiler sees."""
    ranges = []
    for i, tok in enumerate(tokens):
        if tok.text == "static_assert" and i + 1 < len(tokens) and tokens[i + 1].text == "(":
            ranges.append((i, matching(tokens, i + 1)))
    return ranges


STOP_LEFT = {"(", "[", "{", ",", ";", "?", ":", "=", "return", "}", "+=", "-=", "|=", "&="}


def operand_span(tokens: list[Token], op: int, direction: int) -> int:
    """The far end (a token index) of the operand of the && or || at `op` on the side `direction` (-1 left, +1
    right). An operand of && stops at && and ||, one of || at || alone (&& binds tighter)."""
    stops = {"&&", "||"} if tokens[op].text == "&&" else {"||"}
    j, last = op + direction, op
    while 0 <= j < len(tokens):
        t = tokens[j].text
        if direction > 0 and t in OPENERS:
            last = j = matching(tokens, j)
            j += 1
            continue
        if direction < 0 and t in CLOSERS:
            depth = 0
            while j >= 0:
                if tokens[j].text in CLOSERS:
                    depth += 1
                elif tokens[j].text in OPENERS:
                    depth -= 1
                    if depth == 0:
                        break
                j -= 1
            last = j
            j -= 1
            continue
        if t in stops or t in STOP_LEFT or t in CLOSERS or (direction > 0 and t in (")", "]", "}")):
            break
        last = j
        j += direction
    return last


def is_rvalue_reference(tokens: list[Token], i: int) -> bool:
    """A && that declares an rvalue reference (Type&& name, Type&&) rather than a conjunction."""
    after = tokens[i + 1].text if i + 1 < len(tokens) else ""
    if after in (")", ",", ">", "="):
        return True
    return (
        i >= 2
        and tokens[i - 1].kind == "ident"
        and tokens[i - 2].text in ("(", ",", "const")
        and i + 2 < len(tokens)
        and tokens[i + 1].kind == "ident"
        and tokens[i + 2].text in (")", ",", "=", ";")
    )


def statement_end(tokens: list[Token], i: int) -> int:
    j = i
    while j < len(tokens) and tokens[j].text != ";":
        if tokens[j].text in OPENERS:
            j = matching(tokens, j)
        j += 1
    return j


def in_conditional_path(tokens: list[Token], i: int) -> bool:
    """Whether the statement at `i` sits under an if, else, case or loop rather than at a function's top
    level: the last return of a function is not an early one."""
    before = tokens[i - 1].text if i else ""
    if before in ("else", ":"):
        return True
    if before == ")":
        depth, j = 0, i - 1
        while j >= 0:
            if tokens[j].text == ")":
                depth += 1
            elif tokens[j].text == "(":
                depth -= 1
                if depth == 0:
                    break
            j -= 1
        return j > 0 and tokens[j - 1].text in ("if", "while", "for", "constexpr")
    # Inside a block: what opened the innermost brace?
    depth, j = 0, i - 1
    while j >= 0:
        t = tokens[j].text
        if t == "}":
            depth += 1
        elif t == "{":
            if depth == 0:
                break
            depth -= 1
        j -= 1
    if j <= 0:
        return False
    opener = tokens[j - 1].text
    if opener == "else":
        return True
    if opener == ")":
        depth, k = 0, j - 1
        while k >= 0:
            if tokens[k].text == ")":
                depth += 1
            elif tokens[k].text == "(":
                depth -= 1
                if depth == 0:
                    break
            k -= 1
        return k > 0 and tokens[k - 1].text in ("if", "while", "for", "switch", "constexpr")
    # A statement after a case label inside a switch's braces, or a loop without a condition.
    return opener in ("do", "try")


def format_number(text: str, delta: int) -> str | None:
    match = re.fullmatch(r"(0[xX][0-9A-Fa-f']+|0[bB][01']+|[0-9][0-9']*)([uUlLzZ]*)", text)
    if not match:
        return None
    digits, suffix = match.groups()
    plain = digits.replace("'", "")
    if plain[:2] in ("0x", "0X"):
        value, fmt = int(plain, 16), lambda v: plain[:2] + format(v, "X" if plain[2:].isupper() else "x")
    elif plain[:2] in ("0b", "0B"):
        value, fmt = int(plain, 2), lambda v: plain[:2] + format(v, "b")
    elif len(plain) > 1 and plain[0] == "0":
        value, fmt = int(plain, 8), lambda v: "0" + format(v, "o")
    else:
        value, fmt = int(plain), str
    moved = value + delta
    if moved < 0:
        return None if suffix else "-1"  # an unsigned constant below zero is no neighbour
    return fmt(moved) + suffix


def constant_context(tokens: list[Token], i: int, angles: set[int]) -> bool:
    """An integer constant in a comparison (next to a relational operator) or a bound: an array's size,
    `[N]`, or the whole initialiser of a constexpr name (`kMaxFlags = 2;`)."""
    before = tokens[i - 1].text if i else ""
    after = tokens[i + 1].text if i + 1 < len(tokens) else ""
    if (before in RELATIONAL and i - 1 not in angles) or (after in RELATIONAL and i + 1 not in angles):
        return True
    if before == "[" and after == "]":  # the size in a declaration (`char text[21]`), not an index
        return i >= 3 and tokens[i - 2].kind == "ident" and (
            (tokens[i - 3].kind == "ident" and tokens[i - 3].text not in ("return", "sizeof"))
            or tokens[i - 3].text in (">", "*", "&")
        )
    if before == "=" and after == ";":
        j = i - 2
        while j >= 0 and tokens[j].text not in (";", "{", "}", ")"):
            if tokens[j].text in ("constexpr", "constinit"):
                return True
            j -= 1
    return False


ASSIGNMENTS = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="}
VALUE_ENDS = {";", ",", ")", "}"}


def value_context(tokens: list[Token], i: int, angles: set[int]) -> bool:
    """An integer constant that is the whole value of an assignment or an initialiser (`secondLow = 0xA0;`,
    `int shift = 4;`, `i += 2`), of one branch of a conditional in one (`low = first ? a : 0x80;`), or an
    element of a braced initialiser (`return {lead, 1};`, `= {0x80, 0xBF}`)."""
    before = tokens[i - 1].text if i else ""
    after = tokens[i + 1].text if i + 1 < len(tokens) else ""
    if before in ASSIGNMENTS and after in VALUE_ENDS and i - 1 not in angles:
        return True
    if (before == "?" and after == ":") or (before == ":" and after in VALUE_ENDS):
        j, depth = i - 1, 0  # a branch of a conditional: a ? at the same depth earlier in the statement
        while j >= 0:
            t = tokens[j].text
            if t in CLOSERS:
                depth += 1
            elif t in OPENERS:
                if depth == 0:
                    return False
                depth -= 1
            elif depth == 0 and t in (";", "{", "}"):
                return False
            elif depth == 0 and t == "?":
                return True
            j -= 1
        return False
    if before in ("{", ",") and after in (",", "}"):
        j, depth = i - 1, 0  # the innermost enclosing bracket is a brace, and it opens an initialiser
        while j >= 0:
            t = tokens[j].text
            if t in CLOSERS:
                depth += 1
            elif t in OPENERS:
                if depth == 0:
                    break
                depth -= 1
            j -= 1
        if j <= 0 or tokens[j].text != "{":
            return False
        opener = tokens[j - 1]
        return opener.text in ASSIGNMENTS | {"return", "(", ",", "{", "]"} or opener.kind == "ident" and opener.text not in (
            "else", "do", "try", "const", "noexcept", "override", "final")
    return False


def generate(rel: str, text: str) -> list[Mutant]:
    if is_script(rel):
        return generate_script(rel, text)
    tokens = tokenize(text)
    arid = arid_ranges(tokens)
    angles = template_brackets(tokens)
    mutants: list[Mutant] = []

    def add(operator: str, description: str, start: int, end: int, replacement: str, line: int) -> None:
        mutants.append(Mutant(rel, line, operator, description, start, end, replacement, text[start:end]))

    for i, tok in enumerate(tokens):
        if any(a <= i <= b for a, b in arid) or tok.kind in ("string", "char"):
            continue
        before = tokens[i - 1].text if i else ""
        t = tok.text
        if t in RELATIONAL and i not in angles and before != "operator":
            for other in RELATIONAL[t]:
                add("relational", f"`{t}` -> `{other}`", tok.start, tok.end, other, tok.line)
        elif tok.kind == "number" and constant_context(tokens, i, angles):
            for delta in (-1, 1):
                moved = format_number(t, delta)
                if moved is not None:
                    add("constant", f"`{t}` -> `{moved}`", tok.start, tok.end, moved, tok.line)
        elif tok.kind == "number" and value_context(tokens, i, angles):
            for delta in (-1, 1):
                moved = format_number(t, delta)
                if moved is not None:
                    add("value", f"`{t}` -> `{moved}`", tok.start, tok.end, moved, tok.line)
        elif t in ("&&", "||") and before != "operator" and not (t == "&&" and is_rvalue_reference(tokens, i)):
            other = "||" if t == "&&" else "&&"
            add("logical", f"`{t}` -> `{other}`", tok.start, tok.end, other, tok.line)
            left = operand_span(tokens, i, -1)
            right = operand_span(tokens, i, +1)
            left_text = text[tokens[left].start : tok.start].strip()
            right_text = text[tok.end : tokens[right].end].strip()
            add("operand", f"drop `{left_text} {t}`", tokens[left].start, tokens[i + 1].start, "", tok.line)
            add("operand", f"drop `{t} {right_text}`", tokens[i - 1].end, tokens[right].end, "", tok.line)
        elif t == "!" and before != "operator":
            add("negation", "drop `!`", tok.start, tok.end, "", tok.line)
        elif t == "return" and in_conditional_path(tokens, i):
            end = statement_end(tokens, i)
            add("early-exit", "remove `return`", tok.start, tokens[end].end, "{}", tok.line)
        elif tok.kind == "ident" and t in NO_RETURN_CALLS and i + 1 < len(tokens) and tokens[i + 1].text == "(":
            # The whole statement goes: `sys().exit(status);` as well as `exitNow(1);`.
            if before in (".", "->", "::") and t == "exit" and i >= 4:
                first = i - 4 if tokens[i - 2].text == ")" and tokens[i - 3].text == "(" else i
            elif before in (".", "->", "::"):
                continue
            else:
                first = i
            end = statement_end(tokens, i)
            if end < len(tokens) and before not in ("void", "int", "noreturn"):
                add("early-exit", f"remove `{t}(...)`", tokens[first].start, tokens[end].end, "{}", tok.line)

    return with_keys(mutants, text)


SCRIPT_LANGUAGES = {".sh": mutate_shell, ".py": mutate_python}


def is_script(rel: str) -> bool:
    return Path(rel).suffix in SCRIPT_LANGUAGES


def generate_script(rel: str, text: str) -> list[Mutant]:
    language = SCRIPT_LANGUAGES[Path(rel).suffix]
    mutants = [
        Mutant(rel, line, f.operator, f.description, f.start, f.end, f.replacement, text[f.start : f.end])
        for line, f in language.faults(text)
    ]
    return with_keys(mutants, text)


def with_keys(mutants: list[Mutant], text: str) -> list[Mutant]:
    """Keys: file, the mutated line's text and the mutation, numbered where a line has several alike; and the
    text each fault is planted in."""
    lines = text.split("\n")
    seen: dict[tuple[str, str, str], int] = {}
    for m in mutants:
        m.source = text
        m.line_text = " ".join(lines[m.line - 1].split())
        base = (m.file, m.line_text, f"{m.operator} {m.description}")
        seen[base] = seen.get(base, 0) + 1
        m.key = (base[0], base[1], base[2] + (f" #{seen[base]}" if seen[base] > 1 else ""))
    return mutants


# ---------------------------------------------------------------------------------------------- selection


def source_files(files: list[str] | None) -> list[str]:
    if files:
        chosen = []
        for f in files:
            rel = os.path.relpath(ROOT / f if (ROOT / f).exists() else Path(f).resolve(), ROOT)
            if not (ROOT / rel).is_file():
                raise SystemExit(f"mutate: no such file: {f}")
            if rel in SELF_TESTS:
                print(f"mutate: {rel} is a self-test of the checks, not a check: no fault is planted in it")
            elif rel not in chosen:
                chosen.append(rel)
        return chosen
    # The newline kernels in src/newline_kernel/ too: each is tried on the presets that build it (TARGET_ONLY).
    return sorted(
        str(p.relative_to(ROOT))
        for p in (ROOT / "src").rglob("*")
        if p.suffix in (".cc", ".h", ".c") and str(p.relative_to(ROOT)) not in GENERATED
    )


def changed_lines(since: str, files: list[str]) -> dict[str, set[int]]:
    """Lines of the working tree's files that differ from commit `since` (committed or not)."""
    diff = subprocess.run(
        ["git", "-C", str(ROOT), "diff", "-U0", "--no-color", since, "--", *files],
        check=True,
        capture_output=True,
        text=True,
    ).stdout
    changed: dict[str, set[int]] = {}
    current = None
    for line in diff.splitlines():
        if line.startswith("+++ "):
            current = line[6:] if line.startswith("+++ b/") else None
        elif line.startswith("@@") and current:
            match = re.search(r"\+(\d+)(?:,(\d+))?", line)
            first, count = int(match.group(1)), int(match.group(2) or 1)
            changed.setdefault(current, set()).update(range(first, first + count))
    for f in files:  # files git does not know yet are all new
        tracked = subprocess.run(["git", "-C", str(ROOT), "ls-files", "--error-unmatch", f], capture_output=True)
        if tracked.returncode != 0:
            changed[f] = set(range(1, (ROOT / f).read_text().count("\n") + 2))
    return changed


def read_equivalents(path: Path) -> dict[tuple[str, str, str], str]:
    equivalents = {}
    if not path.exists():
        return equivalents
    for number, raw in enumerate(path.read_text().splitlines(), 1):
        if not raw.strip() or raw.startswith("#"):
            continue
        fields = raw.split("\t")
        if len(fields) != 4 or not fields[3].strip():
            raise SystemExit(f"{path}:{number}: want FILE<TAB>LINE TEXT<TAB>MUTATION<TAB>REASON")
        equivalents[(fields[0], " ".join(fields[1].split()), fields[2])] = fields[3]
    return equivalents


# ---------------------------------------------------------------------------------------------- running


def kill_session(sid: int) -> None:
    """Kills every process of the session `sid` (a test may leave the tool running in its own process group)."""
    for _ in range(3):
        found = False
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                stat = Path(f"/proc/{entry}/stat").read_text()
            except OSError:
                continue
            fields = stat[stat.rindex(")") + 2 :].split()
            if int(fields[3]) == sid and fields[0] != "Z":  # fields: state ppid pgrp session
                found = True
                with contextlib.suppress(ProcessLookupError):
                    os.kill(int(entry), signal.SIGKILL)
        if not found:
            return
        time.sleep(0.05)


# Tests that read the checks' scripts as text and run none of them: every_check_failure_has_its_row fails
# as soon as a fault edits a `|| fail` clause, whether or not the row that feeds the check its bad input
# still sees the failure. Only the tests that run a script judge its faults. The mutation tool's self-test
# runs the tool's own scripts, and no fault's run includes it (Worker.test).
TESTS_OF_SCRIPTS_TEXT = {"every_check_failure_has_its_row", "mutation_tool_self_test"}


class Worker:
    """A copy of the tree with a build directory per preset, configured on first use."""

    def __init__(self, scratch: Path, index: int, build_jobs: int, test_jobs: int, timeout: int, log: Path):
        self.tree = scratch / f"w{index}"
        self.build_jobs, self.test_jobs, self.timeout = build_jobs, test_jobs, timeout
        self.configured: set[str] = set()
        self.baseline: dict[str, dict[str, str]] = {}  # preset -> object file -> digest, unmutated
        self.script_tests: dict[str, dict[str, list[str]]] = {}  # preset -> script -> the tests that run it
        self.skipped_tests: dict[str, set[str]] = {}  # preset -> tests the unmutated run skipped
        self.dirty: str | None = None  # the file holding a fault
        self.synced: dict[str, bytes] = {}  # each file of the copy as sync left it
        self.clean = ""  # its text without the fault
        self.log = log
        # Python compiles a module again only when its source's time (in whole seconds) or size changed: a fault
        # of the same size written in the second a run compiled another left the other's bytecode to be run,
        # and survived. No run here writes bytecode, so none can be stale.
        self.env = dict(os.environ, CI="true", PYTHONDONTWRITEBYTECODE="1")

    def sync(self, texts: dict[str, str]) -> None:
        """Brings the copy to the working tree's state, touching only the files that differ. The copy is a git
        checkout of the working tree's commit, as the source tree is: the package checks' fixture asks
        packaging/source.sh what the tree is of, and a bare copy of the files is neither a checkout nor an
        unpacked source tarball. A file faults were made from is given the text they were made from. A file
        the tree no longer has goes from the copy too: a check moved elsewhere would still be found there by
        a build's glob, a listing of the checks' failures among them."""
        self.check_out_head()
        names = tracked_files()
        self.synced = {}
        left = subprocess.run(
            ["git", "-C", str(self.tree), "ls-files", "-z", "--others", "--exclude-standard"], check=True, capture_output=True
        ).stdout.split(b"\0")
        for name in set(n.decode() for n in left if n) - set(names):
            (self.tree / name).unlink()
        for name in names:
            src, dst = ROOT / name, self.tree / name
            if not src.is_file() or src.is_symlink():
                continue
            data = texts[name].encode() if name in texts else src.read_bytes()
            self.synced[name] = data
            if dst.is_file() and dst.read_bytes() == data:
                continue
            dst.parent.mkdir(parents=True, exist_ok=True)
            dst.write_bytes(data)
            shutil.copymode(src, dst)

    def check_out_head(self) -> None:
        """Makes the copy a repository at the working tree's HEAD, its index at that commit and its files left
        as they are (sync writes them). A clone that shares the objects: nothing is written to the source's
        repository."""
        self.tree.mkdir(parents=True, exist_ok=True)
        git = ["git", "-C", str(self.tree)]
        if not (self.tree / ".git").exists():
            subprocess.run([*git, "init", "-q"], check=True)
            objects = subprocess.run(
                ["git", "-C", str(ROOT), "rev-parse", "--path-format=absolute", "--git-common-dir"],
                check=True, capture_output=True, text=True,
            ).stdout.strip()
            (self.tree / ".git" / "objects" / "info" / "alternates").write_text(f"{objects}/objects\n")
        found = subprocess.run(
            ["git", "-C", str(ROOT), "rev-parse", "--verify", "-q", "HEAD"], capture_output=True, text=True
        )
        if found.returncode != 0:
            return  # a repository without a commit yet: there is none to check out
        head = found.stdout.strip()
        subprocess.run([*git, "update-ref", "HEAD", head], check=True)
        subprocess.run([*git, "read-tree", "HEAD"], check=True)
        # The index's stat data is refreshed, so that status compares contents, not the times of a fresh copy.
        subprocess.run([*git, "update-index", "-q", "--refresh"], capture_output=True)

    def run(self, command: list[str], timeout: int) -> tuple[str, str]:
        """Runs `command` in the copy: ("ok" | "failed" | "timeout", its output). Whatever it started and left
        behind is killed with it: a fault that makes the tool spin must not outlive the test that ran it."""
        process = subprocess.Popen(
            command,
            cwd=self.tree,
            env=self.env,
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            text=True,
            errors="replace",
            start_new_session=True,
        )
        try:
            out, _ = process.communicate(timeout=timeout)
            status = "ok" if process.returncode == 0 else "failed"
        except subprocess.TimeoutExpired:
            status = "timeout"
            kill_session(process.pid)
            out, _ = process.communicate()
        kill_session(process.pid)
        return status, out or ""

    def configure(self, preset: str) -> None:
        """Configures, builds and tests the unmutated tree on `preset` once; raises PresetNotRun, saying why in
        one line, where that fails."""
        if preset in self.configured:
            return
        self.restore()  # the baseline is the unmutated tree, not the last fault of the preset before
        status, out = self.run(["cmake", "--preset", preset], 600)
        if status != "ok" and (self.tree / "build" / preset).exists():
            # A build directory left by another copy, or by an older CMake: start it afresh.
            shutil.rmtree(self.tree / "build" / preset)
            status, out = self.run(["cmake", "--preset", preset], 600)
        if status != "ok":
            raise PresetNotRun(f"cmake --preset {preset} fails: {first_failure(out)}", out)
        build, out = self.build(preset, 1800)
        if build != "ok":
            raise PresetNotRun(f"the unmutated tree does not build: {first_failure(out)}", out)
        test, out = self.test(preset)
        if test != "ok":
            raise PresetNotRun(f"the unmutated tree fails its tests: {first_failure(out)}", out)
        self.skipped_tests[preset] = set(re.findall(r"Test +#\d+: (\S+) \.+ *\*+(?:Skipped|Not Run)", out))
        self.script_tests[preset] = self.tests_of_scripts(preset)
        self.baseline[preset] = self.objects(preset)
        self.configured.add(preset)

    def tests_of_scripts(self, preset: str) -> dict[str, list[str]]:
        """The tests of `preset` that run each script of the tree: those whose command names it, or names a
        script that names it (by its file name) or imports it (a Python module), and so on."""
        status, out = self.run(["ctest", "--preset", preset, "--show-only=json-v1"], 600)
        if status != "ok":
            raise PresetNotRun(f"ctest --show-only fails: {first_failure(out)}", out)
        scripts = [rel for rel in tracked_files() if is_script(rel)]
        names = {rel: Path(rel).name for rel in scripts}
        mentions = {}
        for rel in scripts:
            text = (ROOT / rel).read_text(errors="replace")
            mentions[rel] = {o for o in scripts if o != rel and re.search(rf"(?<![\w.-]){re.escape(names[o])}\b", text)}
            if rel.endswith(".py"):
                mentions[rel] |= mutate_python.imports(text, rel, set(scripts))
        found: dict[str, list[str]] = {}
        # Only the listing: a post-test step (the coverage preset's report) prints after it even here.
        listing, _ = json.JSONDecoder().raw_decode(out[out.index("{") :])
        for test in listing["tests"]:
            command = " ".join(test.get("command") or [])
            reached = {rel for rel in scripts if str(self.tree / rel) in command}
            todo = list(reached)
            while todo:
                for other in mentions[todo.pop()] - reached:
                    reached.add(other)
                    todo.append(other)
            if test["name"] in TESTS_OF_SCRIPTS_TEXT:
                continue
            for rel in reached:
                found.setdefault(rel, []).append(test["name"])
        return found

    def objects(self, preset: str) -> dict[str, str]:
        """Digests of the preset's object files: where a fault leaves every one as it was, the compiler
        proved it changes nothing there (or the code is not built for that target)."""
        digests = {}
        for path in (self.tree / "build" / preset).rglob("*.o"):
            digests[str(path)] = hashlib.sha256(path.read_bytes()).hexdigest()
        return digests

    def build(self, preset: str, timeout: int = 900) -> tuple[str, str]:
        return self.run(["cmake", "--build", f"build/{preset}", "-j", str(self.build_jobs)], timeout)

    def test(self, preset: str, tests: list[str] | None = None) -> tuple[str, str]:
        command = ["ctest", "--preset", preset, "--stop-on-failure", "--timeout", str(self.timeout)]
        command += ["-E", "^mutation_tool_self_test$"]  # it tests this tool, not src/
        if tests:  # (ctest adds the fixtures they require)
            command += ["-R", "^(" + "|".join(re.escape(t) for t in tests) + ")$"]
        command += ["-j", str(self.test_jobs)]
        # The whole run is bounded too: a fault that hangs in a test's set-up still ends.
        return self.run(command, self.timeout * 4)

    def put(self, rel: str, text: str | bytes) -> None:
        path = self.tree / rel
        before = path.stat().st_mtime_ns if path.exists() else 0
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(text.encode() if isinstance(text, str) else text)
        # A new time each write, later than the last, whatever the file system's clock granularity: make
        # must see every fault and every restoration.
        stamp = max(time.time_ns(), before + 10_000_000)
        os.utime(path, ns=(stamp, stamp))

    def restore(self) -> None:
        if self.dirty:
            self.put(self.dirty, self.clean)
            self.dirty = None

    def repair(self, mutant: Mutant) -> list[str]:
        """Puts back each file of the copy that the run of `mutant` changed, but the one holding it, and names
        them. A test that a fault turned into a writer writes where it was to read (gen_presets.py, its
        arguments misread, writes the tree's CMakePresets.json): the faults after it would run on another
        tree, and a test that compares it with what it should be would catch each of them."""
        changed = []
        for name, data in self.synced.items():
            path = self.tree / name
            if name == mutant.file or (path.is_file() and path.read_bytes() == data):
                continue
            self.put(name, data)
            changed.append(name)
        return changed

    def try_mutant(self, mutant: Mutant, preset: str) -> tuple[str, str]:
        """Plants `mutant`, builds and tests on `preset`: ("compile" | "identical" | "killed" | "timeout" |
        "survived", log). What its run changed of the copy's other files is put back."""
        result, out = self.run_mutant(mutant, preset)
        changed = self.repair(mutant)
        if changed:
            print(f"mutate: the fault {mutant.file}:{mutant.line} {mutant.operator} {mutant.description} changed "
                  f"{', '.join(changed)} in its copy of the tree: put back for the faults after it", flush=True)
        return result, out

    def run_mutant(self, mutant: Mutant, preset: str) -> tuple[str, str]:
        self.configure(preset)
        if self.dirty and self.dirty != mutant.file:
            self.restore()
        self.put(mutant.file, mutant.planted())
        self.dirty, self.clean = mutant.file, mutant.source
        status, out = self.build(preset)
        if is_script(mutant.file):
            # A script is no object code: its fault is caught by the tests that run it, or survives. (The
            # build still runs: it brings back the executables of the last C fault restored.)
            if status != "ok":
                return "killed", out
            status, out = self.test(preset, self.runnable_tests(preset, mutant.file))
        else:
            if status != "ok":
                return "compile", out
            if self.objects(preset) == self.baseline[preset]:
                return "identical", ""
            status, out = self.test(preset)
        return {"ok": "survived", "failed": "killed", "timeout": "timeout"}[status], out

    def runnable_tests(self, preset: str, script: str) -> list[str]:
        """The tests of `preset` that run `script` and were not skipped unmutated."""
        return [t for t in self.script_tests[preset].get(script, []) if t not in self.skipped_tests[preset]]


class MachineBroken(RuntimeError):
    """The machine no longer has what every test relies on; the run cannot go on."""


def null_device_intact() -> bool:
    try:
        info = os.stat(NULL_DEVICE)
    except OSError:
        return False
    return stat.S_ISCHR(info.st_mode) and (os.major(info.st_rdev), os.minor(info.st_rdev)) == (1, 3)


class PresetNotRun(RuntimeError):
    """A preset that cannot run: its reason in one line, and the output that shows it."""

    def __init__(self, reason: str, output: str = ""):
        super().__init__(reason)
        self.output = output


@dataclasses.dataclass
class Outcome:
    mutant: Mutant
    result: str = "survived"  # compile, killed, survived, equivalent, identical, untried
    identical_on: list[str] = dataclasses.field(default_factory=list)
    preset: str = ""
    tried: list[str] = dataclasses.field(default_factory=list)
    not_run: dict[str, str] = dataclasses.field(default_factory=dict)  # preset due -> why it did not try it
    detail: str = ""


def first_failure(out: str) -> str:
    for line in out.splitlines():
        match = re.search(r"\d+ - (\S+) \((Failed|Timeout|SEGFAULT|Subprocess aborted|Child aborted|Exception).*", line)
        if match:
            return f"{match.group(1)} ({match.group(2)})"
    errors = [line.strip() for line in out.splitlines() if "error:" in line or "Error" in line]
    return errors[0][:200] if errors else out.strip().splitlines()[-1][:200] if out.strip() else ""


def tracked_files() -> list[str]:
    listed = subprocess.run(
        ["git", "-C", str(ROOT), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        check=True,
        capture_output=True,
    ).stdout.split(b"\0")
    return [n.decode() for n in listed if n]


# Where binfmt_misc's entries are, and where qemu-user-static leaves its own for the kernel.
BINFMT_DIR = Path("/proc/sys/fs/binfmt_misc")
BINFMT_CONFIG_DIR = Path("/usr/lib/binfmt.d")


def is_root() -> bool:
    return os.geteuid() == 0


def preset_target(preset: str) -> tuple[str | None, str | None]:
    """The cross compiler's triplet and the qemu-user program's name of the test preset `preset`: the triplet
    is its toolchain file's name, whose row of targets.tsv names qemu-user's program where the tests run
    through qemu-user; None for what the preset does not set or the table does not name."""
    try:
        data = json.loads((ROOT / "CMakePresets.json").read_text())
    except (OSError, ValueError):
        return None, None
    tests = {p["name"]: p for p in data.get("testPresets", [])}
    configures = {p["name"]: p for p in data.get("configurePresets", [])}
    name = tests.get(preset, {}).get("configurePreset", preset)
    seen, toolchain = set(), None
    todo = [name]
    while todo and toolchain is None:  # a preset's own setting first, then what it inherits
        current = configures.get(todo.pop(0), {})
        if current.get("name") in seen:
            continue
        seen.add(current.get("name"))
        toolchain = current.get("toolchainFile") or current.get("cacheVariables", {}).get("CMAKE_TOOLCHAIN_FILE")
        inherits = current.get("inherits", [])
        todo += [inherits] if isinstance(inherits, str) else inherits
    if not isinstance(toolchain, str):
        return None, None
    triplet = Path(toolchain).name.removesuffix(".cmake")
    try:
        lines = [line.split("\t") for line in (ROOT / "targets.tsv").read_text().splitlines()
                 if line and not line.startswith("#")]
    except OSError:
        return None, None
    rows = [dict(zip(lines[0], fields)) for fields in lines[1:]] if lines else []
    row = next((r for r in rows if r.get("triplet") == triplet), None)
    if row is None:
        return None, None
    return triplet, (row.get("qemu_user") if row.get("runs") == "qemu-user" else None)


def prepare(preset: str) -> str | None:
    """Sets up what `preset` needs of the machine: its programs, started by the tests themselves, reach
    qemu-user through binfmt_misc, which tools/register_qemu_binfmt.sh registers (as root). Returns why the
    preset cannot run, in one line, or None."""
    triplet, qemu = preset_target(preset)
    if triplet and not shutil.which(f"{triplet}-g++"):
        return f"no {triplet}-g++ (package g++-{triplet})"
    if not qemu:
        return None
    entry = BINFMT_DIR / f"qemu-{qemu}"
    if not entry.exists():
        config = BINFMT_CONFIG_DIR / f"qemu-{qemu}.conf"
        if not config.exists():
            return f"{qemu} programs need qemu-user-static's binfmt_misc entry, and {config} is missing (package qemu-user-static)"
        if not is_root():
            return f"{qemu} programs are not registered with binfmt_misc: run tools/register_qemu_binfmt.sh {qemu} as root"
        done = subprocess.run(
            ["bash", str(ROOT / "tools" / "register_qemu_binfmt.sh"), qemu], capture_output=True, text=True
        )
        if done.returncode != 0 or not entry.exists():
            said = (done.stderr or done.stdout).strip().splitlines()
            return f"tools/register_qemu_binfmt.sh {qemu} failed: {said[-1] if said else done.returncode}"
        print(f"mutate: registered {qemu} programs with binfmt_misc for preset {preset}", flush=True)
    try:
        enabled = entry.read_text().splitlines()[:1] == ["enabled"]
    except OSError:
        enabled = False
    return None if enabled else f"binfmt_misc's entry {entry} is not enabled"


def due(o: Outcome, preset: str, equivalents) -> bool:
    """Whether `preset` is to try the fault: nothing before caught it, it is not argued, and the preset builds
    its file."""
    return (
        o.result == "survived"
        and o.mutant.key not in equivalents
        and (o.mutant.file not in TARGET_ONLY or preset in TARGET_ONLY[o.mutant.file])
    )


def run_all(mutants: list[Mutant], presets: list[str], args, equivalents) -> tuple[list[Outcome], dict[str, str]]:
    """Runs every fault on the presets in turn; returns the outcomes and the presets that did not run, each
    with its reason."""
    scratch = Path(args.scratch).resolve()
    scratch.mkdir(parents=True, exist_ok=True)
    log = scratch / "mutate.log"
    workers = [Worker(scratch, i, args.build_jobs, args.test_jobs, args.timeout, log) for i in range(args.jobs)]
    texts = {m.file: m.source for m in mutants}
    for w in workers:
        w.sync(texts)
    outcomes = [Outcome(m) for m in mutants]
    tested_alive = getattr(args, "tested_alive", set())
    lock = threading.Lock()
    free: list[Worker] = []
    not_run: dict[str, str] = {}
    logfile = log.open("a")
    logfile.write(f"\n=== {time.strftime('%Y-%m-%d %H:%M:%S')} {len(mutants)} faults, presets {','.join(presets)}\n")

    broken: list[str] = []

    def one(outcome: Outcome, preset: str) -> None:
        if broken:
            return
        with lock:
            worker = free.pop()
        try:
            result, out = worker.try_mutant(outcome.mutant, preset)
        finally:
            with lock:
                free.append(worker)
        m = outcome.mutant
        if not null_device_intact():
            # This fault or one beside it broke it: no verdict of either, nor of any fault after, counts.
            with lock:
                broken.append(f"{m.file}:{m.line} {m.operator} {m.description}")
            return
        outcome.tried.append(preset)
        if result == "identical":
            outcome.identical_on.append(preset)
        elif result != "survived":
            outcome.result, outcome.preset = ("compile" if result == "compile" else "killed"), preset
            outcome.detail = ("timeout" if result == "timeout" else "") or first_failure(out)
        with lock:
            shown = result if result in ("survived", "identical") else outcome.result
            print(f"[{preset}] {m.file}:{m.line} {m.operator} {m.description}: {shown} {outcome.detail}", flush=True)
            logfile.write(f"[{preset}] {m.file}:{m.line} {m.key} -> {result} {outcome.detail}\n")
            logfile.flush()

    try:
        for preset in presets:
            pending = [o for o in outcomes if due(o, preset, equivalents)]
            if not pending:
                continue
            active = workers[: min(len(workers), len(pending))]
            reason = prepare(preset)
            if reason is None:
                with concurrent.futures.ThreadPoolExecutor(len(active)) as pool:
                    failures = [f.exception() for f in [pool.submit(w.configure, preset) for w in active]]
                failure = next((f for f in failures if f is not None), None)
                if isinstance(failure, PresetNotRun):
                    reason = str(failure)
                    logfile.write(f"[{preset}] not run: {reason}\n{failure.output[-5000:]}\n")
                elif failure is not None:
                    raise failure
            if reason is not None:
                # Said in one line; what it would have tried has no verdict from it.
                print(f"mutate: preset {preset} not run: {reason}", flush=True)
                not_run[preset] = reason
                for o in pending:
                    o.not_run[preset] = f"preset {preset} not run"
                continue
            runnable = []
            for o in pending:
                if is_script(o.mutant.file) and not active[0].runnable_tests(preset, o.mutant.file):
                    ran = active[0].script_tests[preset].get(o.mutant.file)
                    o.not_run[preset] = f"its tests are skipped on {preset}" if ran else f"no test of {preset} runs it"
                else:
                    runnable.append(o)
            # Faults of one file in a row: a worker then restores a file only when it moves to the next one.
            runnable.sort(key=lambda o: (o.mutant.file, o.mutant.start))
            free[:] = active
            if runnable:
                with concurrent.futures.ThreadPoolExecutor(len(active)) as pool:
                    list(pool.map(lambda o: one(o, preset), runnable))
            if broken:
                raise MachineBroken(
                    f"{NULL_DEVICE} is no longer the null device after the fault {broken[0]} (on preset {preset}): "
                    f"the run stops, for no verdict since can be trusted; as root, restore it with "
                    f"'rm {NULL_DEVICE}; mknod -m 666 {NULL_DEVICE} c 1 3' and make the check's bad input harmless "
                    f"outside the guard the fault blinded"
                )
    finally:
        for w in workers:
            w.restore()
        logfile.close()
    for o in outcomes:
        if o.result != "survived":
            continue
        if o.mutant.key in equivalents:
            o.result, o.detail = "equivalent", equivalents[o.mutant.key]
        elif not o.tried:
            # No preset built or ran its code: no verdict at all, least of all "same object code".
            o.result = "untried"
        elif o.identical_on == o.tried and o.mutant.key not in tested_alive:
            # Unchanged code where it was built, but a preset that was due to build it did not run.
            o.result = "untried" if o.not_run else "identical"
    return outcomes, not_run


# ---------------------------------------------------------------------------------------------- report


def untried_reason(o: Outcome, presets: list[str]) -> str:
    if o.tried:
        return f"same object code on {','.join(o.tried)}; " + "; ".join(sorted(set(o.not_run.values())))
    if o.not_run:
        return "; ".join(sorted(set(o.not_run.values())))
    if o.mutant.file in TARGET_ONLY:
        builders = sorted(TARGET_ONLY[o.mutant.file], key=lambda p: (p not in DEFAULT_PRESETS, DEFAULT_PRESETS.index(p) if p in DEFAULT_PRESETS else 0, p))
        return f"only {','.join(builders)} build it"
    return "no preset chosen"


def report(outcomes: list[Outcome], presets: list[str], stale: list, elapsed: float, jobs: int, not_run=None) -> int:
    not_run = not_run or {}
    survivors = [o for o in outcomes if o.result == "survived"]
    if survivors:
        print("\nSurvivors (each as a line for tools/mutate_equivalents.txt, if it is argued equivalent):")
        for o in survivors:
            m = o.mutant
            print(f"  {m.file}:{m.line}: {m.operator} {m.description} (tried on {','.join(o.tried) or 'no preset'})")
            print(f"      original: {m.line_text}")
            mutated_line = " ".join(m.planted().split("\n")[m.line - 1].split())
            if m.original.count("\n") == 0 and m.replacement.count("\n") == 0:
                print(f"      mutated:  {mutated_line}")
            print("      key:      " + "\t".join(m.key) + "\t<reason>")
    identical = [o for o in outcomes if o.result == "identical"]
    if identical:
        print("\nCompiled to the same object code on every preset tried (the compiler's proof of equivalence):")
        for o in identical:
            print(f"  {o.mutant.file}:{o.mutant.line}: {o.mutant.operator} {o.mutant.description} ({','.join(o.tried)})")
    untried = [o for o in outcomes if o.result == "untried"]
    if untried:
        print("\nNot tried (no verdict: no preset chosen built, ran or compared their code), by file:")
        groups: dict[tuple[str, str], int] = {}
        for o in untried:
            key = (o.mutant.file, untried_reason(o, presets))
            groups[key] = groups.get(key, 0) + 1
        for (file, why), count in groups.items():
            print(f"  {file}: {count} faults: {why}")
    if stale:
        print("\nArgued equivalents that match no fault now (stale: the line changed or is gone):")
        for key in stale:
            print("  " + "\t".join(key))
    caught = [o for o in outcomes if o.result == "killed"]
    print(f"\nPlanted:            {len(outcomes)}")
    print(f"Caught by a test:   {len(caught)}", end="")
    by = {p: sum(1 for o in caught if o.preset == p) for p in presets}
    print(" (" + ", ".join(f"{p} {n}" for p, n in by.items() if n) + ")" if caught else "")
    print(f"Failed to compile:  {sum(1 for o in outcomes if o.result == 'compile')}")
    print(f"Argued equivalent:  {sum(1 for o in outcomes if o.result == 'equivalent')}")
    print(f"Same object code:   {len(identical)} (on every preset tried)")
    print(f"Not tried:          {len(untried)}")
    print(f"Surviving:          {len(survivors)}")
    for preset, reason in not_run.items():
        print(f"Preset not run:     {preset}: {reason}")
    print(f"Time:               {elapsed / 60:.1f} min with -j {jobs}")
    if not_run:
        return 2
    return 1 if survivors or untried else 0


def last_results(log: Path) -> dict[tuple[str, str, str], set[str]]:
    """What the last run in `log` found for each fault it tried, on any preset."""
    if not log.exists():
        raise SystemExit(f"mutate: no log of an earlier run in {log}")
    runs = log.read_text().split("\n=== ")
    results: dict[tuple[str, str, str], set[str]] = {}
    for line in runs[-1].splitlines():
        match = re.match(r"\[\S+\] \S+ (\(.*\)) -> (\w+)", line)
        if match:
            results.setdefault(ast.literal_eval(match.group(1)), set()).add(match.group(2))
    return results


def default_jobs() -> int:
    """A quarter of the processors this process may run on: pinned to 2 of 15 (taskset, a container's CPU set),
    the machine's count would start 3 workers, each with its own build and test jobs, on 2 processors."""
    try:
        usable = len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        usable = os.cpu_count() or 1
    return max(1, usable // 4)


def main(argv: list[str]) -> int:
    global ROOT
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", nargs="+", help="files to mutate, each optionally FILE:FIRST-LAST (default: src/)")
    parser.add_argument("--since", metavar="REV", help="only lines changed since REV (uncommitted changes too)")
    parser.add_argument(
        "--presets",
        default=",".join(DEFAULT_PRESETS),
        help="test presets in order; each runs only what the ones before left alive (default: %(default)s)",
    )
    parser.add_argument("-j", "--jobs", type=int, default=default_jobs(), help="workers (default: %(default)s)")
    parser.add_argument("--build-jobs", type=int, default=2, help="make jobs per worker (default: %(default)s)")
    parser.add_argument("--test-jobs", type=int, default=2, help="ctest jobs per worker (default: %(default)s)")
    parser.add_argument("--timeout", type=int, default=60, help="seconds per test (default: %(default)s)")
    parser.add_argument("--scratch", default=str(ROOT / "build" / "mutate"), help="where the copies are built")
    parser.add_argument("--equivalents", default=str(EQUIVALENTS), help="the argued-equivalent faults")
    parser.add_argument(
        "--rerun-survivors",
        action="store_true",
        help="only the faults that the last run logged in the scratch directory did not catch",
    )
    parser.add_argument("--list", action="store_true", help="print the faults and their keys, run nothing")
    parser.add_argument("--root", help=argparse.SUPPRESS)  # another tree to mutate: the tool's own test
    args = parser.parse_args(argv)
    if args.root:
        ROOT = Path(args.root).resolve()
        args.scratch = args.scratch if "--scratch" in argv else str(ROOT / "build" / "mutate")
        args.equivalents = args.equivalents if "--equivalents" in argv else str(ROOT / "tools" / "mutate_equivalents.txt")

    ranges: dict[str, list[tuple[int, int]]] = {}
    files: list[str] = []
    whole: set[str] = set()
    for entry in args.files or []:
        name, _, span = entry.partition(":")
        if name not in files:
            files.append(name)
        path = ROOT / name if (ROOT / name).exists() else Path(name).resolve()
        rel = os.path.relpath(path, ROOT)
        if span:
            first, _, last = span.partition("-")
            ranges.setdefault(rel, []).append((int(first), int(last or first)))
        else:
            whole.add(rel)
    chosen = source_files(files or None)
    mutants = [m for rel in chosen for m in generate(rel, (ROOT / rel).read_text())]
    every_key = {m.key for m in mutants}
    mutants = [
        m
        for m in mutants
        if m.file in whole or m.file not in ranges or any(a <= m.line <= b for a, b in ranges[m.file])
    ]
    if args.since:
        changed = changed_lines(args.since, chosen)
        mutants = [m for m in mutants if m.line in changed.get(m.file, set())]
    if args.rerun_survivors:
        # What the last run did not catch, including what it never tried (code only another preset builds).
        last = last_results(Path(args.scratch) / "mutate.log")
        mutants = [m for m in mutants if not last.get(m.key, set()) & {"killed", "timeout", "compile"}]
        # A fault whose tests passed then is no proof of equivalence now, whatever these presets compile.
        args.tested_alive = {key for key, seen in last.items() if "survived" in seen}
    equivalents = read_equivalents(Path(args.equivalents))
    stale = [k for k in equivalents if k[0] in chosen and k not in every_key]

    if args.list:
        for m in mutants:
            mark = "  (argued equivalent)" if m.key in equivalents else ""
            print(f"{m.file}:{m.line}: {m.operator} {m.description}{mark}")
        print(f"{len(mutants)} faults")
        return 0
    presets = [p for p in args.presets.split(",") if p]
    start = time.monotonic()
    try:
        if not null_device_intact():
            raise MachineBroken(f"{NULL_DEVICE} is not the null device: no test can be trusted; nothing was run")
        outcomes, not_run = run_all(mutants, presets, args, equivalents)
    except MachineBroken as broken:
        print(f"mutate: {broken}", flush=True)
        return 3
    return report(outcomes, presets, stale, time.monotonic() - start, args.jobs, not_run)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
