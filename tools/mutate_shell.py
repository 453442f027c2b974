# SPDX-License-Identifier: MIT
"""The faults tools/mutate.py plants in a shell script: the ways a check goes blind without breaking.

  relational   in a test ([ ], [[ ]], test): = and == to !=, != to =; -eq and -ne, -lt and -le, -gt and -ge;
               in arithmetic ($(( )), (( ))): < and <=, > and >=, == and !=
  emptiness    -z and -n swapped
  negation     a ! dropped, before a command or inside a test
  constant     a number in arithmetic, compared in a test or assigned (`pointer=8`), moved by one; a power of
               two next to &, | or ^ moved by a bit
  failure      `|| fail ...` (or `|| die ...`, or a `|| { ... }` group that reports a failure or exits) turned
               into `|| true`; a `fail ...` or `die ...` command, or an `exit N` with N other than 0, removed
  grep-flag    -x, -q or -F dropped from a grep
Comments, quoted text (an awk or sed program, a message) and here-documents are left alone; the code inside a
command substitution, even one within double quotes, is not. An `|| { ...; exit 77; }` group, a skip for a
missing program, is no failure report and is left alone.
"""

from __future__ import annotations

import bisect
import dataclasses
import re


@dataclasses.dataclass(frozen=True)
class Word:
    kind: str  # word, op, nl
    text: str
    start: int
    end: int
    bare: bool = False  # a word with no quoting or expansion in it: `=`, `-z`, `grep`, `-qxF`, `fail`


@dataclasses.dataclass(frozen=True)
class Fault:
    start: int
    end: int
    replacement: str
    operator: str
    description: str


OPERATORS = ["<<<", "<<-", "&&", "||", ";;", "<<", ">>", "&>", ">&", "<&", "<(", ">(", ";", "|", "&", "(", ")", "<", ">"]
SEPARATORS = {";", ";;", "&&", "||", "|", "&", "(", ")"}
RESERVED = {"if", "then", "else", "elif", "fi", "do", "done", "while", "until", "!", "{", "}", "time", "case", "esac"}
WORD_END = set(" \t\n;|&()<>")
FAILURE_COMMANDS = {"fail", "die"}
TEST_RELATIONAL = {"=": "!=", "==": "!=", "!=": "=", "-eq": "-ne", "-ne": "-eq", "-lt": "-le", "-le": "-lt",
                   "-gt": "-ge", "-ge": "-gt"}
NUMERIC_TESTS = {"-eq", "-ne", "-lt", "-le", "-gt", "-ge"}
ARITHMETIC_RELATIONAL = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
GREP_FLAGS = "xqF"


class Lexer:
    """Splits a script into streams of words and operators: the script's own, and one for each command
    substitution or process substitution (wherever it sits, inside double quotes too). Arithmetic is kept
    apart as spans of the text."""

    def __init__(self, text: str):
        self.text = text
        self.streams: list[list[Word]] = []
        self.arithmetic: list[tuple[int, int]] = []  # the inside of each $(( )) and (( ))
        top, _ = self.stream(0, closer=False)
        self.streams.insert(0, top)

    def stream(self, i: int, closer: bool) -> tuple[list[Word], int]:
        text, n = self.text, len(self.text)
        words: list[Word] = []
        heredocs: list[tuple[str, bool]] = []
        depth = 0
        while i < n:
            c = text[i]
            if c == "\n":
                words.append(Word("nl", "\n", i, i + 1))
                i += 1
                if heredocs:
                    i = self.skip_heredocs(i, heredocs)
                    heredocs = []
                continue
            if c in " \t\r":
                i += 1
                continue
            if text.startswith("\\\n", i):
                i += 2
                continue
            if c == "#":
                while i < n and text[i] != "\n":
                    i += 1
                continue
            if closer and c == ")" and depth == 0:
                return words, i + 1
            if text.startswith("((", i) and command_start(words):
                close = self.arithmetic_end(i + 2)
                self.arithmetic.append((i + 2, close))
                words.append(Word("word", text[i : close + 2], i, close + 2))
                i = close + 2
                continue
            op = next((o for o in OPERATORS if text.startswith(o, i)), None)
            if op in ("<(", ">("):
                sub, end = self.stream(i + 2, closer=True)
                self.streams.append(sub)
                words.append(Word("word", text[i:end], i, end))
                i = end
                continue
            if op:
                words.append(Word("op", op, i, i + len(op)))
                i += len(op)
                if op == "(":
                    depth += 1
                elif op == ")":
                    depth -= 1
                elif op in ("<<", "<<-"):
                    while i < n and text[i] in " \t":
                        i += 1
                    end = self.word_end(i)
                    delimiter = re.sub(r"[\"'\\]", "", text[i:end])
                    heredocs.append((delimiter, op == "<<-"))
                    words.append(Word("word", text[i:end], i, end))
                    i = end
                continue
            end = self.word_end(i)
            raw = text[i:end]
            words.append(Word("word", raw, i, end, bare=not re.search(r"[\"'\\$`]", raw)))
            i = end
        return words, i

    def word_end(self, i: int) -> int:
        text, n = self.text, len(self.text)
        while i < n and text[i] not in WORD_END:
            c = text[i]
            if c == "\\":
                i += 2
            elif c == "'":
                i = text.find("'", i + 1) + 1 or n
            elif text.startswith("$'", i):
                i += 2
                while i < n and text[i] != "'":
                    i += 2 if text[i] == "\\" else 1
                i += 1
            elif c == '"':
                i = self.double_quoted_end(i + 1)
            elif c == "$":
                i = self.dollar_end(i)
            elif c == "`":
                i = text.find("`", i + 1) + 1 or n
            else:
                i += 1
        return i

    def double_quoted_end(self, i: int) -> int:
        text, n = self.text, len(self.text)
        while i < n and text[i] != '"':
            if text[i] == "\\":
                i += 2
            elif text[i] == "$":
                i = self.dollar_end(i)
            elif text[i] == "`":
                i = text.find("`", i + 1) + 1 or n
            else:
                i += 1
        return i + 1

    def dollar_end(self, i: int) -> int:
        """The end of the expansion starting with the $ at `i`."""
        text = self.text
        if text.startswith("$((", i):
            close = self.arithmetic_end(i + 3)
            self.arithmetic.append((i + 3, close))
            return close + 2
        if text.startswith("$(", i):
            sub, end = self.stream(i + 2, closer=True)
            self.streams.append(sub)
            return end
        if text.startswith("${", i):
            depth, j = 0, i + 1
            while j < len(text):
                if text[j] == "{":
                    depth += 1
                elif text[j] == "}":
                    depth -= 1
                    if depth == 0:
                        return j + 1
                elif text[j] == "\\":
                    j += 1
                j += 1
            return j
        return i + 1

    def arithmetic_end(self, i: int) -> int:
        """The index of the `))` that closes arithmetic whose inside starts at `i`."""
        depth = 0
        while i < len(self.text):
            c = self.text[i]
            if c == "(":
                depth += 1
            elif c == ")":
                if depth == 0 and self.text.startswith("))", i):
                    return i
                depth -= 1
            i += 1
        return i

    def skip_heredocs(self, i: int, heredocs: list[tuple[str, bool]]) -> int:
        for delimiter, strip_tabs in heredocs:
            while i < len(self.text):
                end = self.text.find("\n", i)
                end = len(self.text) if end < 0 else end
                line = self.text[i:end]
                i = end + 1
                if (line.lstrip("\t") if strip_tabs else line) == delimiter:
                    break
        return i


def command_start(words: list[Word], k: int | None = None) -> bool:
    """Whether a command may start at index `k` of `words` (at their end, if `k` is None)."""
    k = len(words) if k is None else k
    if k == 0:
        return True
    last = words[k - 1]
    return last.kind == "nl" or (last.kind == "op" and last.text in SEPARATORS) or (last.bare and last.text in RESERVED)


def commands(words: list[Word]) -> list[tuple[int, int]]:
    """Each simple command of a stream as a range [first, last] of word indices, reserved words left out."""
    found, first = [], None
    for k, w in enumerate(words + [Word("nl", "\n", 0, 0)]):
        ends = w.kind == "nl" or (w.kind == "op" and w.text in SEPARATORS)
        if first is None and w.kind == "word" and w.bare and w.text in RESERVED and command_start(words, k):
            continue
        if ends:
            if first is not None:
                found.append((first, k - 1))
            first = None
        elif first is None and w.kind == "word":
            first = k
    return found


def next_significant(words: list[Word], k: int) -> int:
    """The index of the first word after `k` that is not a line break (an || carries over a line)."""
    k += 1
    while k < len(words) and words[k].kind == "nl":
        k += 1
    return k


def group_end(words: list[Word], k: int) -> int:
    """The index of the } that closes the { group opening at `k`."""
    depth = 0
    for j in range(k, len(words)):
        if words[j].bare and words[j].text == "{":
            depth += 1
        elif words[j].bare and words[j].text == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(words) - 1


def failure_faults(words: list[Word], text: str) -> list[Fault]:
    faults: list[Fault] = []
    covered: set[int] = set()  # words inside an || group already turned into || true
    for k, w in enumerate(words):
        if not (w.kind == "op" and w.text == "||"):
            continue
        j = next_significant(words, k)
        if j >= len(words) or words[j].kind != "word":
            continue
        if words[j].bare and words[j].text in FAILURE_COMMANDS:
            last = j
            while last + 1 < len(words) and words[last + 1].kind == "word":
                last += 1
            faults.append(Fault(w.start, words[last].end, "|| true", "failure", f"`|| {words[j].text} …` -> `|| true`"))
            covered.update(range(j, last + 1))
        elif words[j].bare and words[j].text == "{":
            last = group_end(words, j)
            inside = words[j : last + 1]
            skip = any(a.bare and a.text == "exit" and b.text == "77" for a, b in zip(inside, inside[1:]))
            reports = any(
                (x.bare and x.text in FAILURE_COMMANDS | {"exit"}) or "FAIL" in x.text for x in inside if x.kind == "word"
            )
            if reports and not skip:
                faults.append(Fault(w.start, words[last].end, "|| true", "failure", "`|| { … }` -> `|| true`"))
            covered.update(range(j, last + 1))
    for first, last in commands(words):
        if first in covered:
            continue
        head = words[first]
        if last + 1 < len(words) and words[last + 1].text == "(":
            continue  # fail() { ... }: the function's definition, not a call
        if head.bare and head.text in FAILURE_COMMANDS:
            faults.append(Fault(head.start, words[last].end, ":", "failure", f"remove `{head.text} …`"))
        elif head.bare and head.text == "exit" and first < last and words[first + 1].text not in ("0", "77"):
            faults.append(Fault(head.start, words[first + 1].end, ":", "failure", f"remove `exit {words[first + 1].text}`"))
    return faults


def number_faults(word: str, start: int, end: int, bitwise: bool) -> list[Fault]:
    value = int(word, 16) if word[:2] in ("0x", "0X") else int(word)
    hexadecimal = word[:2] in ("0x", "0X")

    def show(v: int) -> str:
        return (word[:2] + format(v, "X" if word[2:].isupper() else "x")) if hexadecimal and v >= 0 else str(v)

    moved = [value * 2, value // 2] if bitwise and value > 1 and value & (value - 1) == 0 else [value - 1, value + 1]
    if bitwise and value == 1:
        moved = [2]
    return [Fault(start, end, show(v), "constant", f"`{word}` -> `{show(v)}`") for v in moved if v != value]


def test_faults(words: list[Word], first: int, last: int) -> list[Fault]:
    """Faults inside a [ ], [[ ]] or test command spanning words first..last."""
    operands = words[first + 1 : last + 1]
    faults: list[Fault] = []
    for k, w in enumerate(operands):
        if w.kind != "word" or not w.bare:
            continue
        t = w.text
        if t in TEST_RELATIONAL:
            faults.append(Fault(w.start, w.end, TEST_RELATIONAL[t], "relational", f"`{t}` -> `{TEST_RELATIONAL[t]}`"))
        elif t in ("-z", "-n"):
            other = "-n" if t == "-z" else "-z"
            faults.append(Fault(w.start, w.end, other, "emptiness", f"`{t}` -> `{other}`"))
        elif t == "!":
            faults.append(Fault(w.start, operands[k + 1].start if k + 1 < len(operands) else w.end, "", "negation", "drop `!`"))
        elif re.fullmatch(r"-?(0|[1-9][0-9]*)", t):
            near = {operands[x].text for x in (k - 1, k + 1) if 0 <= x < len(operands) and operands[x].bare}
            if near & (NUMERIC_TESTS | {"=", "==", "!="}):
                faults += number_faults(t, w.start, w.end, bitwise=False)
    return faults


def grep_faults(words: list[Word], first: int, last: int, text: str) -> list[Fault]:
    faults: list[Fault] = []
    k = first
    while k <= last and words[k].bare and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*=\S*", words[k].text):
        k += 1  # LC_ALL=C grep ...
    if k > last or not (words[k].bare and words[k].text == "grep"):
        return faults
    for w in words[k + 1 : last + 1]:
        if w.kind != "word" or not w.bare or not re.fullmatch(r"-[A-Za-z]+", w.text):
            break
        for flag in GREP_FLAGS:
            if flag in w.text[1:]:
                rest = w.text.replace(flag, "", 1)
                if rest == "-":  # the whole option goes, with the blank before it
                    start = w.start
                    while start > 0 and text[start - 1] in " \t":
                        start -= 1
                    faults.append(Fault(start, w.end, "", "grep-flag", f"drop `-{flag}` of grep"))
                else:
                    faults.append(Fault(w.start, w.end, rest, "grep-flag", f"drop `-{flag}` of grep"))
    return faults


ARITHMETIC_TOKEN = re.compile(
    r"\$\{[^}]*\}|\$[A-Za-z_0-9#@?*!$-]+|0[xX][0-9A-Fa-f]+|[0-9]+|[A-Za-z_][A-Za-z_0-9]*|<<=|>>=|<=|>=|==|!=|<<|>>|&&|\|\||\S"
)


def arithmetic_faults(text: str, start: int, end: int) -> list[Fault]:
    tokens = [(m.group(), start + m.start(), start + m.end()) for m in ARITHMETIC_TOKEN.finditer(text[start:end])]
    faults: list[Fault] = []
    for k, (t, a, b) in enumerate(tokens):
        if t in ARITHMETIC_RELATIONAL:
            faults.append(Fault(a, b, ARITHMETIC_RELATIONAL[t], "relational", f"`{t}` -> `{ARITHMETIC_RELATIONAL[t]}`"))
        elif re.fullmatch(r"0[xX][0-9A-Fa-f]+|[0-9]+", t) and not (k + 1 < len(tokens) and tokens[k + 1][0] == "#"):
            near = {tokens[x][0] for x in (k - 1, k + 1) if 0 <= x < len(tokens)}
            faults += number_faults(t, a, b, bitwise=bool(near & {"&", "|", "^"}))
    return faults


def faults(text: str) -> list[tuple[int, Fault]]:
    """Every fault of the script `text`, each with its 1-based line, in the order of the text."""
    lexer = Lexer(text)
    found: list[Fault] = []
    for words in lexer.streams:
        found += failure_faults(words, text)
        for first, last in commands(words):
            head = words[first]
            if head.bare and head.text in ("[", "[[", "test"):
                found += test_faults(words, first, last)
            found += grep_faults(words, first, last, text)
        for k, w in enumerate(words):
            assignment = re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*=(0[xX][0-9A-Fa-f]+|0|[1-9][0-9]*)", w.text) if w.bare else None
            if assignment:  # pointer=8, findings=0
                found += number_faults(assignment.group(1), w.start + assignment.start(1), w.end, bitwise=False)
            # `! command`: the negation of a pipeline's status.
            if w.bare and w.text == "!" and command_start(words, k) and k + 1 < len(words):
                found.append(Fault(w.start, words[k + 1].start, "", "negation", "drop `!`"))
    for start, end in lexer.arithmetic:
        found += arithmetic_faults(text, start, end)
    newlines = [i for i, c in enumerate(text) if c == "\n"]
    unique = {(f.start, f.end, f.replacement): f for f in found}
    ordered = sorted(unique.values(), key=lambda f: (f.start, f.end, f.replacement))
    return [(bisect.bisect_left(newlines, f.start) + 1, f) for f in ordered]
