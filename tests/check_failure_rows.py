#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every failure a check can report has a self-test row that reaches it.

Lists the places in each script that report a failure: in shell, each `fail "..."` and `die "..."` and each
string that begins with FAIL; in Python, each string that begins with FAIL. A place's key is the longest
run of literal text in its message (what no variable fills in). Each key must be found in the reasons of
at least as many rows of tests/check_failures.txt, for that script, as there are places with that key, and
each row's reason must hold the key of a place in its script: a new failure without a row fails this test,
and so does a row that no failure of its script can print.

  check_failure_rows.py TABLE NAME=PATH...   NAME as the table names the script, PATH the file read for it
"""
import collections
import re
import sys

STRIP = " \t:;,.'\"()-"


def shell_string(text, i):
    """Parses the double-quoted string opening at text[i]; returns (chunks, end), None marking a variable."""
    assert text[i] == '"'
    i += 1
    chunks, literal = [], ""
    while i < len(text) and text[i] != '"':
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            literal += text[i + 1]
            i += 2
        elif c == "$" and i + 1 < len(text) and text[i + 1] in "({":
            chunks += [literal, None]
            literal = ""
            i = skip_group(text, i + 1)
        elif c == "$" and i + 1 < len(text) and re.match(r"[A-Za-z_0-9*@#?!-]", text[i + 1]):
            chunks += [literal, None]
            literal = ""
            m = re.match(r"[A-Za-z_][A-Za-z_0-9]*|[0-9*@#?!-]", text[i + 1:])
            i += 1 + len(m.group(0))
        else:
            literal += c
            i += 1
    chunks.append(literal)
    return chunks, i + 1


def skip_group(text, i):
    """Skips the $( ... ) or ${ ... } opening at text[i], quotes and nested groups inside it; returns its end."""
    close = {"(": ")", "{": "}"}[text[i]]
    depth, i = 1, i + 1
    while i < len(text) and depth:
        c = text[i]
        if c == "\\":
            i += 2
            continue
        if c == "'" and close == ")":
            i = text.index("'", i + 1) + 1
            continue
        if c == '"':
            _, i = shell_string(text, i)
            continue
        if c in "({":
            depth += 1
        elif c in ")}":
            depth -= 1
        i += 1
    return i


def python_string(text, i):
    """Parses the f-string or string opening at text[i] (after any f): chunks, None marking a {field}."""
    quote = text[i]
    i += 1
    chunks, literal = [], ""
    while text[i] != quote:
        if text[i] == "{":
            chunks += [literal, None]
            literal = ""
            i = text.index("}", i) + 1
        else:
            literal += text[i]
            i += 1
    chunks.append(literal)
    return chunks, i + 1


def key_of(chunks):
    """The longest literal run of a message, less a leading FAIL marker; None for fail()'s own echo."""
    if chunks[0] is not None:
        chunks = [re.sub(r"^FAIL( \([^)]*)?:? ?", "", chunks[0])] + chunks[1:]
    runs = [c.strip(STRIP) for c in chunks if c is not None]
    runs = [r for r in runs if r]
    return max(runs, key=len) if runs else None


def places(path):
    """(line, key) of each failure report in the script at PATH."""
    text = open(path, encoding="utf-8").read()
    found = []
    if path.endswith(".py"):
        for m in re.finditer(r"""f?(["'])FAIL""", text):
            start = m.start() + (1 if text[m.start()] == "f" else 0)
            chunks, _ = python_string(text, start)
            found.append((text.count("\n", 0, m.start()) + 1, key_of(chunks)))
        return found
    for m in re.finditer(r'(?:(?<![A-Za-z_])(?:fail|die) +"|"FAIL)', text):
        line_start = text.rfind("\n", 0, m.start()) + 1
        if text[line_start:m.start()].lstrip().startswith("#"):
            continue
        start = m.end() - 1 if m.group(0).endswith('"') else m.start()
        chunks, _ = shell_string(text, start)
        key = key_of(chunks)
        if key is not None:
            found.append((text.count("\n", 0, m.start()) + 1, key))
    return found


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    rows = collections.defaultdict(list)  # script: [(row, reason)]
    for number, line in enumerate(open(argv[1], encoding="utf-8"), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.rstrip("\n").split("\t")
        if len(fields) != 3 or not all(fields):
            print(f"FAIL: {argv[1]}:{number}: not ROW<TAB>SCRIPT<TAB>REASON: {line.rstrip()}")
            return 1
        rows[fields[1]].append((fields[0], fields[2]))
    failed = False
    total = 0
    for argument in argv[2:]:
        name, path = argument.split("=", 1)
        found = places(path)
        total += len(found)
        by_key = collections.Counter(key for _, key in found)
        for key, count in sorted(by_key.items()):
            reaching = [row for row, reason in rows[name] if key in reason]
            if len(reaching) < count:
                lines = ", ".join(str(n) for n, k in found if k == key)
                print(f"FAIL: {name} reports '{key}' at {count} place(s) (line {lines}), and "
                      f"{len(reaching)} row(s) reach it: {' '.join(reaching) or 'none'}")
                failed = True
        for row, reason in rows[name]:
            if not any(key in reason for key in by_key):
                print(f"FAIL: row {row}'s reason '{reason}' is no failure {name} reports")
                failed = True
        print(f"{name}: {len(found)} places that report a failure, {len(rows[name])} rows")
    if failed:
        return 1
    print(f"every one of the {total} places has its row")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
