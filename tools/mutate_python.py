# SPDX-License-Identifier: MIT
"""The faults tools/mutate.py plants in a Python script: the ways a check goes blind without breaking.

  relational   < and <=, > and >=, == and !=, in and not in, is and is not
  operand      one operand of an `and` or `or` dropped, each in turn; the first or the last link of a chained
               comparison (`a < b < c`) dropped
  negation     a `not` dropped
  constant     an integer constant compared (an operand of a comparison, or an element of the tuple, list or
               set compared with `in`), a subscript or slice bound (`args[1:]`, `lines[n - 1]`), or assigned
               (`=`, `+=`, an annotated assignment, one of a tuple assigned), moved by one
  pattern      the pattern of a call of re.match, search, fullmatch, compile, findall, finditer, sub or split
               (a string literal, or a module's name bound once to one) loosened: a ^, \\A, $ or \\Z anchor
               dropped, a + turned into *, one alternative of a top-level | dropped; only where the result
               is another pattern that compiles, and no anchor that the call itself implies (^ of match and
               fullmatch, $ of fullmatch)
  flag         the flags argument of such a call (re.IGNORECASE, re.M | re.S) dropped
  failure      a failure report or the end of the run removed: a call of fail or die or a method .fail, a call
               whose message starts with FAIL (print, failures.append), sys.exit or os._exit with a status
               other than 0 (sys.exit(main()) keeps its argument: the run goes on, its status lost), raise
               SystemExit, and inside an if, a loop, an except or a case of a function: a return, or a raise
The code is read as Python's own parser reads it (ast), so comments, docstrings, f-strings and other message
strings are left alone. A fault whose text would not parse is the planter's own error, and stops it: a
test would count it caught.
"""

from __future__ import annotations

import ast
import bisect
import dataclasses
import io
import re
import tokenize
from pathlib import PurePosixPath


@dataclasses.dataclass(frozen=True)
class Fault:
    start: int
    end: int
    replacement: str
    operator: str
    description: str


RELATIONAL = {ast.Lt: ("<", "<="), ast.LtE: ("<=", "<"), ast.Gt: (">", ">="), ast.GtE: (">=", ">"),
              ast.Eq: ("==", "!="), ast.NotEq: ("!=", "=="), ast.In: ("in", "not in"), ast.NotIn: ("not in", "in"),
              ast.Is: ("is", "is not"), ast.IsNot: ("is not", "is")}
COMPARISON_TOKENS = {"<", "<=", ">", ">=", "==", "!=", "in", "not", "is"}
PATTERN_FUNCTIONS = {"match", "search", "fullmatch", "compile", "findall", "finditer", "sub", "split"}
# The position of the flags argument of each: re.sub(pattern, repl, string, count, flags).
FLAGS_POSITION = {"match": 2, "search": 2, "fullmatch": 2, "compile": 1, "findall": 2, "finditer": 2, "sub": 4, "split": 3}
FAILURE_CALLS = {"fail", "die"}
EXIT_CALLS = {("sys", "exit"), ("os", "_exit")}
# Where a return or a raise is an early one: under a condition, not the end of the function's own path.
CONDITIONAL = (ast.If, ast.For, ast.AsyncFor, ast.While, ast.ExceptHandler, ast.match_case)


def shown(text: str) -> str:
    return " ".join(text.split())


class Source:
    """The text of a script with its tokens, and the character offsets of its parse tree's nodes (the tree
    counts columns in UTF-8 bytes)."""

    def __init__(self, text: str):
        self.text = text
        self.lines = text.split("\n")
        self.line_starts = [0]
        for line in self.lines[:-1]:
            self.line_starts.append(self.line_starts[-1] + len(line) + 1)
        self.tree = ast.parse(text)
        self.tokens = [
            t for t in tokenize.generate_tokens(io.StringIO(text).readline)
            if t.type not in (tokenize.COMMENT, tokenize.NL, tokenize.NEWLINE, tokenize.INDENT, tokenize.DEDENT,
                              tokenize.ENDMARKER)
        ]
        self.token_starts = [self.offset_of_char(*t.start) for t in self.tokens]
        self.token_ends = [self.offset_of_char(*t.end) for t in self.tokens]
        self.parents: dict[ast.AST, ast.AST] = {}
        for node in ast.walk(self.tree):
            for child in ast.iter_child_nodes(node):
                self.parents[child] = node

    def offset_of_char(self, line: int, column: int) -> int:
        return self.line_starts[line - 1] + column

    def offset_of_byte(self, line: int, column: int) -> int:
        text = self.lines[line - 1]
        if not text.isascii():
            column = len(text.encode()[:column].decode(errors="replace"))
        return self.line_starts[line - 1] + column

    def span(self, node: ast.AST) -> tuple[int, int]:
        return (self.offset_of_byte(node.lineno, node.col_offset),
                self.offset_of_byte(node.end_lineno, node.end_col_offset))

    def segment(self, start: int, end: int) -> str:
        return shown(self.text[start:end])

    def tokens_between(self, start: int, end: int) -> list[int]:
        """Indices of the tokens that lie within [start, end)."""
        first = bisect.bisect_left(self.token_starts, start)
        last = bisect.bisect_left(self.token_starts, end)
        return [k for k in range(first, last) if self.token_ends[k] <= end]

    def enclosed(self, node: ast.AST, parent: ast.AST) -> tuple[int, int]:
        """The span of `node` with the parentheses around it that lie inside `parent`: `(a) and b` drops
        `(a) and`, not `a) and`."""
        start, end = self.span(node)
        low, high = self.span(parent)
        while True:
            before = bisect.bisect_left(self.token_starts, start) - 1
            after = bisect.bisect_left(self.token_starts, end)
            if (before >= 0 and after < len(self.tokens) and self.tokens[before].string == "("
                    and self.tokens[after].string == ")" and self.token_starts[before] >= low and self.token_ends[after] <= high):
                start, end = self.token_starts[before], self.token_ends[after]
            else:
                return start, end

    def inside(self, node: ast.AST, kinds) -> bool:
        """Whether an ancestor of `node` is one of `kinds`."""
        node = self.parents.get(node)
        while node is not None:
            if isinstance(node, kinds):
                return True
            node = self.parents.get(node)
        return False


def relational_faults(src: Source, node: ast.Compare) -> list[Fault]:
    faults = []
    operands = [node.left, *node.comparators]
    for k, op in enumerate(node.ops):
        _, low = src.span(operands[k])
        high, _ = src.span(operands[k + 1])
        found = [j for j in src.tokens_between(low, high) if src.tokens[j].string in COMPARISON_TOKENS]
        if not found:
            continue
        original, other = RELATIONAL[type(op)]
        faults.append(Fault(src.token_starts[found[0]], src.token_ends[found[-1]], other, "relational",
                            f"`{original}` -> `{other}`"))
    if len(operands) > 2:  # a chain: its first link, or its last, dropped
        spans = [src.enclosed(o, node) for o in operands]
        first = src.segment(spans[0][0], spans[1][0])
        faults.append(Fault(spans[0][0], spans[1][0], "", "operand", f"drop `{first}`"))
        last = src.segment(spans[-2][1], spans[-1][1])
        faults.append(Fault(spans[-2][1], spans[-1][1], "", "operand", f"drop `{last}`"))
    return faults


def operand_faults(src: Source, node: ast.BoolOp) -> list[Fault]:
    spans = [src.enclosed(v, node) for v in node.values]
    faults = [Fault(spans[0][0], spans[1][0], "", "operand", f"drop `{src.segment(spans[0][0], spans[1][0])}`")]
    for k in range(1, len(spans)):
        faults.append(Fault(spans[k - 1][1], spans[k][1], "", "operand", f"drop `{src.segment(spans[k - 1][1], spans[k][1])}`"))
    return faults


def negation_fault(src: Source, node: ast.UnaryOp) -> list[Fault]:
    start, _ = src.span(node)
    k = bisect.bisect_left(src.token_starts, start)
    if k + 1 >= len(src.tokens) or src.tokens[k].string != "not":
        return []
    return [Fault(start, src.token_starts[k + 1], "", "negation", "drop `not`")]


def integer(node: ast.AST) -> bool:
    return isinstance(node, ast.Constant) and type(node.value) is int


def constant_nodes(src: Source) -> list[ast.AST]:
    """The integer constants (or negated ones, `-1`) compared, used as a bound or assigned."""
    found: list[ast.AST] = []

    def take(node: ast.AST | None) -> None:
        if node is None:
            return
        if integer(node) or (isinstance(node, ast.UnaryOp) and isinstance(node.op, ast.USub) and integer(node.operand)):
            found.append(node)

    def bound(node: ast.AST | None) -> None:
        take(node)
        if isinstance(node, ast.BinOp) and isinstance(node.op, (ast.Add, ast.Sub)):  # lines[n - 1]
            take(node.left)
            take(node.right)

    for node in ast.walk(src.tree):
        if isinstance(node, ast.Compare):
            for operand in (node.left, *node.comparators):
                take(operand)
                if isinstance(operand, (ast.Tuple, ast.List, ast.Set)):
                    for element in operand.elts:
                        take(element)
        elif isinstance(node, ast.Subscript):
            if isinstance(node.slice, ast.Slice):
                for part in (node.slice.lower, node.slice.upper, node.slice.step):
                    bound(part)
            else:
                bound(node.slice)
        elif isinstance(node, (ast.Assign, ast.AugAssign, ast.AnnAssign, ast.NamedExpr)):
            take(node.value)
            if isinstance(node, ast.Assign) and isinstance(node.value, ast.Tuple):  # FAILED, SKIP = 1, 77
                for element in node.value.elts:
                    take(element)
    return found


def moved(word: str, delta: int) -> str | None:
    """The integer literal `word` (with a leading -, maybe) moved by `delta`, in its own base."""
    negative = word.startswith("-")
    digits = word.lstrip("-").strip().replace("_", "")
    prefix = digits[:2].lower()
    base = {"0x": 16, "0o": 8, "0b": 2}.get(prefix, 10)
    value = int(digits, base) * (-1 if negative else 1) + delta
    if base == 10 or value < 0:
        return str(value)
    body = format(value, {16: "x", 8: "o", 2: "b"}[base])
    return digits[:2] + (body.upper() if base == 16 and digits[2:].isupper() else body)


def constant_faults(src: Source, node: ast.AST) -> list[Fault]:
    start, end = src.span(node)
    word = src.text[start:end]
    faults = []
    for delta in (-1, 1):
        other = moved(word, delta)
        if other is not None:
            faults.append(Fault(start, end, other, "constant", f"`{shown(word)}` -> `{other}`"))
    return faults


# ---------------------------------------------------------------------------------------------- patterns


def literal_units(src: Source, node: ast.Constant) -> tuple[list[tuple[int, int]], str] | None:
    """The characters of the string literal `node` (implicitly concatenated parts too), each with the span of
    the text that writes it, and the value they make: None for a literal whose text and value do not agree
    unit for unit."""
    start, end = src.span(node)
    units: list[tuple[int, int]] = []
    for k in src.tokens_between(start, end):
        token = src.tokens[k]
        if token.type != tokenize.STRING:
            return None
        text = token.string
        prefix = re.match(r"[A-Za-z]*", text).group()
        if "f" in prefix.lower():
            return None
        quote = text[len(prefix) : len(prefix) + 3] if text[len(prefix) : len(prefix) + 3] in ('"""', "'''") else text[len(prefix)]
        body_start = src.token_starts[k] + len(prefix) + len(quote)
        body = text[len(prefix) + len(quote) : len(text) - len(quote)]
        raw = "r" in prefix.lower()
        i = 0
        while i < len(body):
            if body[i] == "\\" and not raw:
                escape = re.match(r"\\(?:[0-7]{1,3}|x[0-9A-Fa-f]{2}|u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|N\{[^}]*\}|[\\'\"abfnrtv\n])", body[i:])
                if escape:
                    if escape.group() != "\\\n":
                        units.append((body_start + i, body_start + i + len(escape.group())))
                    i += len(escape.group())
                    continue
            if body[i] == "\\" and raw and i + 1 < len(body):  # r"\"" writes both characters
                units += [(body_start + i, body_start + i + 1), (body_start + i + 1, body_start + i + 2)]
                i += 2
                continue
            units.append((body_start + i, body_start + i + 1))
            i += 1
    value = node.value
    if not isinstance(value, str) or len(units) != len(value):
        return None
    return units, value


def regex_parts(pattern: str) -> tuple[list[tuple[int, int]], list[int], list[int]]:
    """Of a regular expression: its escapes and other atoms as (start, end), the indices of its unescaped
    + quantifiers, and of its top-level | (outside groups and classes)."""
    atoms: list[tuple[int, int]] = []
    pluses: list[int] = []
    bars: list[int] = []
    depth, i = 0, 0
    while i < len(pattern):
        c = pattern[i]
        if c == "\\":
            atoms.append((i, i + 2))
            i += 2
            continue
        if c == "[":
            j = i + 1
            if j < len(pattern) and pattern[j] == "^":
                j += 1
            if j < len(pattern) and pattern[j] == "]":
                j += 1
            while j < len(pattern) and pattern[j] != "]":
                j += 2 if pattern[j] == "\\" else 1
            atoms.append((i, j + 1))
            i = j + 1
            continue
        if c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
        elif c == "|" and depth == 0:
            bars.append(i)
        elif c == "+":
            pluses.append(i)  # a quantifier, or possessive (`a*+`), which as `a**` does not compile
        atoms.append((i, i + 1))
        i += 1
    return atoms, pluses, bars


def loosened(pattern: str, function: str) -> list[tuple[str, list[tuple[int, int]], dict[int, str]]]:
    """The loosenings of `pattern`: each as its description, the spans of the pattern it deletes and the
    characters it replaces."""
    atoms, pluses, bars = regex_parts(pattern)
    starts = {0} | {b + 1 for b in bars}  # where an alternative starts, and where one ends
    ends = {len(pattern)} | set(bars)
    found = []
    for a, b in atoms:
        atom = pattern[a:b]
        if atom in ("^", "\\A"):
            if function in ("match", "fullmatch") and a in starts:
                continue  # the call anchors it there itself
            found.append((f"drop `{atom}` of the pattern", [(a, b)], {}))
        elif atom in ("$", "\\Z"):
            if function == "fullmatch" and b in ends:
                continue
            found.append((f"drop `{atom}` of the pattern", [(a, b)], {}))
    for p in pluses:
        found.append(("`+` -> `*` in the pattern", [], {p: "*"}))
    if bars:
        edges = [-1, *bars, len(pattern)]
        for k in range(len(edges) - 1):
            low, high = edges[k] + 1, edges[k + 1]
            alternative = pattern[low:high]
            cut = (low, high + 1) if k == 0 else (low - 1, high)
            found.append((f"drop the alternative `{alternative}` of the pattern", [cut], {}))
    return found


def pattern_faults(src: Source, literal: ast.Constant, function: str) -> list[Fault]:
    units_value = literal_units(src, literal)
    if units_value is None:
        return []
    units, value = units_value
    start, end = src.span(literal)
    faults = []
    for description, cuts, replaced in loosened(value, function):
        gone = {i for a, b in cuts for i in range(a, b)}
        new_value = "".join(replaced.get(i, c) for i, c in enumerate(value) if i not in gone)
        if new_value == value:
            continue
        try:
            re.compile(new_value)
        except re.error:
            continue
        # The literal's text with the units deleted or replaced: an escape goes as a whole.
        pieces, at = [], start
        for i, (a, b) in enumerate(units):
            if i in gone or i in replaced:
                pieces.append(src.text[at:a])
                if i in replaced:
                    pieces.append(replaced[i])
                at = b
        pieces.append(src.text[at:end])
        text = "".join(pieces)
        try:
            if ast.literal_eval(f"({text})") != new_value:
                continue
        except (ValueError, SyntaxError):
            continue
        faults.append(Fault(start, end, text, "pattern", description))
    return faults


def module_strings(src: Source) -> dict[str, ast.Constant]:
    """The module's names bound once, at its top level, to a string literal: a pattern given a name."""
    bound: dict[str, list[ast.AST]] = {}
    for node in ast.walk(src.tree):
        targets = node.targets if isinstance(node, ast.Assign) else [node.target] if isinstance(node, (ast.AugAssign, ast.AnnAssign)) else []
        for target in targets:
            if isinstance(target, ast.Name):
                bound.setdefault(target.id, []).append(node)
    return {
        name: nodes[0].value for name, nodes in bound.items()
        if len(nodes) == 1 and src.parents.get(nodes[0]) is src.tree and isinstance(nodes[0], ast.Assign)
        and isinstance(nodes[0].value, ast.Constant) and isinstance(nodes[0].value.value, str)
    }


def regex_call_faults(src: Source, node: ast.Call, named: dict[str, ast.Constant]) -> list[Fault]:
    func = node.func
    if not (isinstance(func, ast.Attribute) and isinstance(func.value, ast.Name) and func.value.id == "re"
            and func.attr in PATTERN_FUNCTIONS):
        return []
    faults = []
    pattern = node.args[0] if node.args else next((k.value for k in node.keywords if k.arg == "pattern"), None)
    if isinstance(pattern, ast.Name) and pattern.id in named:
        pattern = named[pattern.id]
    if isinstance(pattern, ast.Constant) and isinstance(pattern.value, str):
        faults += pattern_faults(src, pattern, func.attr)
    position = FLAGS_POSITION[func.attr]
    arguments = [*node.args, *node.keywords]
    flags = next((k for k in node.keywords if k.arg == "flags"), None)
    if flags is None and len(node.args) > position:
        flags = node.args[position]
    if flags is not None:
        k = arguments.index(flags)
        if k > 0:
            _, low = src.span(arguments[k - 1])
            _, high = src.span(flags)
            flag_text = src.segment(*src.span(flags.value if isinstance(flags, ast.keyword) else flags))
            faults.append(Fault(low, high, "", "flag", f"drop the flags `{flag_text}` of re.{func.attr}"))
    return faults


# ---------------------------------------------------------------------------------------------- failures


def call_name(call: ast.AST) -> str | None:
    if not isinstance(call, ast.Call):
        return None
    func = call.func
    if isinstance(func, ast.Name):
        return func.id
    if isinstance(func, ast.Attribute):
        owner = func.value.id if isinstance(func.value, ast.Name) else ""
        return f"{owner}.{func.attr}" if owner else f".{func.attr}"
    return None


def reports_failure(call: ast.Call) -> bool:
    """A call whose first argument is a message that starts with FAIL."""
    if not call.args:
        return False
    first = call.args[0]
    while isinstance(first, ast.BinOp) and isinstance(first.op, ast.Add):  # "FAIL: " + text
        first = first.left
    if isinstance(first, ast.JoinedStr):
        first = first.values[0] if first.values else None
    return isinstance(first, ast.Constant) and isinstance(first.value, str) and first.value.startswith("FAIL")


def in_function_under_condition(src: Source, node: ast.AST) -> bool:
    """Whether `node` sits in a function, under an if, a loop, an except or a case of that function."""
    conditional = False
    parent = src.parents.get(node)
    while parent is not None:
        if isinstance(parent, (ast.FunctionDef, ast.AsyncFunctionDef, ast.Lambda)):
            return conditional
        if isinstance(parent, CONDITIONAL):
            conditional = True
        parent = src.parents.get(parent)
    return False


def failure_faults(src: Source, node: ast.stmt) -> list[Fault]:
    start, end = src.span(node)
    if isinstance(node, ast.Expr) and isinstance(node.value, ast.Call):
        call = node.value
        name = call_name(call) or ""
        if name in FAILURE_CALLS or name.endswith(".fail"):
            return [Fault(start, end, "pass", "failure", f"remove `{name.lstrip('.')}(…)`")]
        owner_attr = tuple(name.split(".", 1)) if "." in name else None
        if owner_attr in EXIT_CALLS and call.args:
            status = call.args[0]
            if isinstance(status, ast.Constant) and status.value in (0, None, False):
                return []
            if any(isinstance(n, ast.Call) for n in ast.walk(status)):  # sys.exit(main()): run, its status lost
                kept = src.text[slice(*src.span(status))]
                return [Fault(start, end, kept, "failure", f"remove `{name}(…)` around its argument")]
            return [Fault(start, end, "pass", "failure", f"remove `{name}({src.segment(*src.span(status))})`")]
        if reports_failure(call):
            return [Fault(start, end, "pass", "failure", f"remove `{name.lstrip('.')}(\"FAIL…\")`")]
    if isinstance(node, ast.Raise) and node.exc is not None:
        raised = node.exc.func if isinstance(node.exc, ast.Call) else node.exc
        if isinstance(raised, ast.Name) and raised.id == "SystemExit":
            return [Fault(start, end, "pass", "failure", "remove `raise SystemExit`")]
        if in_function_under_condition(src, node):
            return [Fault(start, end, "pass", "failure", "remove `raise`")]
    if isinstance(node, ast.Return) and in_function_under_condition(src, node):
        return [Fault(start, end, "pass", "failure", "remove `return`")]
    return []


# ---------------------------------------------------------------------------------------------- all


def faults(text: str) -> list[tuple[int, Fault]]:
    """Every fault of the script `text`, each with its 1-based line, in the order of the text."""
    src = Source(text)
    named = module_strings(src)
    found: list[Fault] = []
    in_message = {id(n) for s in ast.walk(src.tree) if isinstance(s, ast.JoinedStr) for n in ast.walk(s)}
    for node in ast.walk(src.tree):
        if id(node) in in_message:
            continue  # an f-string's text and what it shows are a message
        if isinstance(node, ast.Compare):
            found += relational_faults(src, node)
        elif isinstance(node, ast.BoolOp):
            found += operand_faults(src, node)
        elif isinstance(node, ast.UnaryOp) and isinstance(node.op, ast.Not):
            found += negation_fault(src, node)
        elif isinstance(node, ast.Call):
            found += regex_call_faults(src, node, named)
        if isinstance(node, ast.stmt):
            found += failure_faults(src, node)
    for node in constant_nodes(src):
        if id(node) not in in_message:
            found += constant_faults(src, node)
    newlines = [i for i, c in enumerate(text) if c == "\n"]
    ordered = sorted({(f.start, f.end, f.replacement): f for f in found}.values(), key=lambda f: (f.start, f.end, f.replacement))
    for f in ordered:
        try:
            ast.parse(text[: f.start] + f.replacement + text[f.end :])
        except SyntaxError as error:
            line = bisect.bisect_left(newlines, f.start) + 1
            raise ValueError(f"mutate_python: the fault {f.operator} {f.description} of line {line} does not parse: {error}") from None
    return [(bisect.bisect_left(newlines, f.start) + 1, f) for f in ordered]


def imports(text: str, rel: str, known: set[str]) -> set[str]:
    """The files of `known` (paths relative to the tree's root) that the script `rel` imports: a module beside
    it (its folder is the first place a run script's imports are looked for) or one from the root of the
    tree, and a relative import from its own package."""
    try:
        tree = ast.parse(text)
    except SyntaxError:
        return set()
    here = PurePosixPath(rel).parent
    found: set[str] = set()

    def look(base: PurePosixPath, dotted: str) -> None:
        parts = [p for p in dotted.split(".") if p]
        for k in range(1, len(parts) + 1):  # a.b.c imports a/__init__.py and a/b/__init__.py too
            path = base.joinpath(*parts[:k])
            for candidate in (f"{path}.py", f"{path}/__init__.py"):
                candidate = str(PurePosixPath(candidate))
                if candidate in known and candidate != rel:
                    found.add(candidate)

    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            for alias in node.names:
                look(here, alias.name)
                look(PurePosixPath("."), alias.name)
        elif isinstance(node, ast.ImportFrom):
            if node.level:
                base = here
                for _ in range(node.level - 1):
                    base = base.parent
                bases = [base]
            else:
                bases = [here, PurePosixPath(".")]
            for base in bases:
                module = node.module or ""
                look(base, module)
                for alias in node.names:  # from package import module
                    look(base, f"{module}.{alias.name}" if module else alias.name)
    return found
