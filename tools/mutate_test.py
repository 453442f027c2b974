#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests of tools/mutate.py: the faults it plants in a small fixture, the keys of argued equivalents, and a
whole run over a tiny CMake project whose test catches some faults and misses others."""

import ast
import contextlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path
from unittest import mock

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mutate  # noqa: E402
import mutate_python  # noqa: E402

FIXTURE = textwrap.dedent(
    """\
    // a < b in a comment, and /* x == y */ in another
    #if LIMIT > 3
    #include <array>
    #endif
    static_assert(sizeof(long) >= 4, "arid: the compiler alone checks it");
    std::array<int, 3> table = {};
    struct T { friend bool operator==(T, T) = default; T(T&& other); };
    constexpr int kLimit = 16;
    int f(int a, const char* s, bool ok) {
      char buffer[8]; const auto width = sizeof table[0];  // a size, and an index that is no bound
      if (a < 3 && !ok) return -1;
      if (s[0] == '<' || a >= kLimit) exitNow(2);
      const auto n = static_cast<unsigned>(a);
      return n != 0 ? "a > b" [0] : buffer[0];
    }
    """
)

# (line, operator, description) of every fault the fixture must yield, and nothing else.
EXPECTED = {
    (8, "constant", "`16` -> `15`"),
    (8, "constant", "`16` -> `17`"),
    (10, "constant", "`8` -> `7`"),
    (10, "constant", "`8` -> `9`"),
    (11, "relational", "`<` -> `<=`"),
    (11, "constant", "`3` -> `2`"),
    (11, "constant", "`3` -> `4`"),
    (11, "logical", "`&&` -> `||`"),
    (11, "operand", "drop `a < 3 &&`"),
    (11, "operand", "drop `&& !ok`"),
    (11, "negation", "drop `!`"),
    (11, "early-exit", "remove `return`"),
    (12, "relational", "`==` -> `!=`"),
    (12, "logical", "`||` -> `&&`"),
    (12, "operand", "drop `s[0] == '<' ||`"),
    (12, "operand", "drop `|| a >= kLimit`"),
    (12, "relational", "`>=` -> `>`"),
    (12, "early-exit", "remove `exitNow(...)`"),
    (14, "relational", "`!=` -> `==`"),
    (14, "constant", "`0` -> `-1`"),
    (14, "constant", "`0` -> `1`"),
}


class Generation(unittest.TestCase):
    def test_plants_each_operator_and_spares_comments_strings_directives_and_arid_code(self):
        got = {(m.line, m.operator, m.description) for m in mutate.generate("src/f.cc", FIXTURE)}
        self.assertEqual(got, EXPECTED)

    def test_each_fault_changes_only_its_own_span(self):
        for m in mutate.generate("src/f.cc", FIXTURE):
            mutated = m.apply(FIXTURE)
            self.assertNotEqual(mutated, FIXTURE, m.description)
            self.assertEqual(mutated[: m.start], FIXTURE[: m.start])
            self.assertEqual(mutated[m.start + len(m.replacement) :], FIXTURE[m.end :])
        by_text = {m.description: m for m in mutate.generate("src/f.cc", FIXTURE)}
        line = by_text["remove `exitNow(...)`"].apply(FIXTURE).split("\n")[11]
        self.assertEqual(line.strip(), "if (s[0] == '<' || a >= kLimit) {}")
        line = by_text["drop `a < 3 &&`"].apply(FIXTURE).split("\n")[10]
        self.assertEqual(line.strip(), "if (!ok) return -1;")

    def test_numbers_keep_their_base_and_suffix(self):
        self.assertEqual(mutate.format_number("0x7F", 1), "0x80")
        self.assertEqual(mutate.format_number("0xbf", -1), "0xbe")
        self.assertEqual(mutate.format_number("16u", 1), "17u")
        self.assertEqual(mutate.format_number("0u", -1), None)
        self.assertEqual(mutate.format_number("0", -1), "-1")


VALUES = textwrap.dedent(
    """\
    struct Bits { unsigned flag : 3; };
    int g(int lead, int i) {
      unsigned low = 0x80;
      if (lead == 0xE0) low = 0xA0;
      int shift = 4, step = 0;
      step += 2;
      const int high = i == 1 ? low : 0xBF;
      switch (lead) { case 7: return h(5); }
      int table[2] = {1, low};
      return {lead, 0};
    }
    struct Flags { int a = kOn ? 1 : 2; unsigned w : 3; int sum = 5 + kOn; };
    """
)

# The values of assignments and initialisers; not a bit-field's width, a case label or a call's argument.
VALUES_EXPECTED = {
    (3, "value", "`0x80` -> `0x7f`"),
    (3, "value", "`0x80` -> `0x81`"),
    (4, "constant", "`0xE0` -> `0xDF`"),
    (4, "constant", "`0xE0` -> `0xE1`"),
    (4, "relational", "`==` -> `!=`"),
    (4, "value", "`0xA0` -> `0x9F`"),
    (4, "value", "`0xA0` -> `0xA1`"),
    (5, "value", "`4` -> `3`"),
    (5, "value", "`4` -> `5`"),
    (5, "value", "`0` -> `-1`"),
    (5, "value", "`0` -> `1`"),
    (6, "value", "`2` -> `1`"),
    (6, "value", "`2` -> `3`"),
    (7, "relational", "`==` -> `!=`"),
    (7, "constant", "`1` -> `0`"),
    (7, "constant", "`1` -> `2`"),
    (7, "value", "`0xBF` -> `0xBE`"),
    (7, "value", "`0xBF` -> `0xC0`"),
    (8, "early-exit", "remove `return`"),
    (9, "constant", "`2` -> `1`"),
    (9, "constant", "`2` -> `3`"),
    (9, "value", "`1` -> `0`"),
    (9, "value", "`1` -> `2`"),
    (10, "value", "`0` -> `-1`"),
    (10, "value", "`0` -> `1`"),
    (12, "value", "`1` -> `0`"),
    (12, "value", "`1` -> `2`"),
    (12, "value", "`2` -> `1`"),
    (12, "value", "`2` -> `3`"),
}

SCRIPT = textwrap.dedent(
    """\
    #!/usr/bin/env bash
    # [ "$a" = "$b" ] || fail "in a comment"
    set -euo pipefail
    findings=0
    fail() {
      echo "FAIL: $*"
      findings=$((findings + 1))
    }
    command -v od >/dev/null || { echo "skipped: no od"; exit 77; }
    [ "$1" = ok ] || fail "not ok: [ x = y ] -z"
    [ -z "$2" ] || { fail "a second argument"; return; }
    (((flags & 8) == 0)) || fail "flag 8"
    [ "$(grep -qxF "$1" list | head -n 1)" != no ] ||
      fail "listed"
    [ "$count" -lt 3 ] && [ ! -e "$x" ]
    if ! grep -c -E '^a = b$' list; then fail "none"; fi
    awk '$1 == "x" { print $2 -eq 0 }' list
    cat >out <<'EOF'
    [ "$a" = "$b" ] || fail "in a here-document"
    EOF
    echo $((16#${size:-0} / 2))
    if ((findings > 0)); then
      exit 1
    fi
    """
)

# (line, operator, description, replacement) of every fault the script must yield, and nothing else: not in
# comments, quoted text, here-documents or a base, not -n of head, not a skip for a missing program.
SCRIPT_EXPECTED = {
    (4, "constant", "`0` -> `-1`", "-1"),
    (4, "constant", "`0` -> `1`", "1"),
    (7, "constant", "`1` -> `0`", "0"),
    (7, "constant", "`1` -> `2`", "2"),
    (10, "relational", "`=` -> `!=`", "!="),
    (10, "failure", "`|| fail …` -> `|| true`", "|| true"),
    (11, "emptiness", "`-z` -> `-n`", "-n"),
    (11, "failure", "`|| { … }` -> `|| true`", "|| true"),
    (12, "constant", "`8` -> `16`", "16"),
    (12, "constant", "`8` -> `4`", "4"),
    (12, "relational", "`==` -> `!=`", "!="),
    (12, "constant", "`0` -> `-1`", "-1"),
    (12, "constant", "`0` -> `1`", "1"),
    (12, "failure", "`|| fail …` -> `|| true`", "|| true"),
    (13, "grep-flag", "drop `-x` of grep", "-qF"),
    (13, "grep-flag", "drop `-q` of grep", "-xF"),
    (13, "grep-flag", "drop `-F` of grep", "-qx"),
    (13, "relational", "`!=` -> `=`", "="),
    (13, "failure", "`|| fail …` -> `|| true`", "|| true"),
    (15, "relational", "`-lt` -> `-le`", "-le"),
    (15, "constant", "`3` -> `2`", "2"),
    (15, "constant", "`3` -> `4`", "4"),
    (15, "negation", "drop `!`", ""),
    (16, "negation", "drop `!`", ""),
    (16, "failure", "remove `fail …`", ":"),
    (21, "constant", "`2` -> `1`", "1"),
    (21, "constant", "`2` -> `3`", "3"),
    (22, "relational", "`>` -> `>=`", ">="),
    (22, "constant", "`0` -> `-1`", "-1"),
    (22, "constant", "`0` -> `1`", "1"),
    (23, "failure", "remove `exit 1`", ":"),
}


class ScriptAndValueFaults(unittest.TestCase):
    def test_values_of_assignments_and_initialisers_are_moved_by_one(self):
        got = {(m.line, m.operator, m.description) for m in mutate.generate("src/g.cc", VALUES)}
        self.assertEqual(got, VALUES_EXPECTED)

    def test_a_script_gets_the_faults_that_blind_a_check_and_nothing_in_its_text(self):
        mutants = mutate.generate("tests/check_x.sh", SCRIPT)
        got = {(m.line, m.operator, m.description, m.replacement) for m in mutants}
        self.assertEqual(got, SCRIPT_EXPECTED)
        self.assertEqual(len({m.key for m in mutants}), len(mutants))

    def test_each_script_fault_replaces_what_it_names(self):
        by = {(m.line, m.description): m.apply(SCRIPT).split("\n") for m in mutate.generate("t.sh", SCRIPT)}
        self.assertEqual(by[(10, "`|| fail …` -> `|| true`")][9], '[ "$1" = ok ] || true')
        self.assertEqual(by[(11, "`|| { … }` -> `|| true`")][10], '[ -z "$2" ] || true')
        # An || that carries its failure over a line break takes the whole clause.
        self.assertEqual(by[(13, "`|| fail …` -> `|| true`")][12:14], ['[ "$(grep -qxF "$1" list | head -n 1)" != no ] || true', SCRIPT.split("\n")[14]])
        self.assertEqual(by[(12, "`8` -> `16`")][11], '(((flags & 16) == 0)) || fail "flag 8"')
        self.assertEqual(by[(16, "remove `fail …`")][15], "if ! grep -c -E '^a = b$' list; then :; fi")
        self.assertEqual(by[(16, "drop `!`")][15], "if grep -c -E '^a = b$' list; then fail \"none\"; fi")
        self.assertEqual(by[(15, "drop `!`")][14], '[ "$count" -lt 3 ] && [ -e "$x" ]')
        dropped = mutate.generate("t.sh", 'grep -q -F -- "$reason" <<<"$out" || exit 1\n')
        lines = {m.description: m.apply('grep -q -F -- "$reason" <<<"$out" || exit 1\n') for m in dropped}
        self.assertEqual(lines["drop `-q` of grep"], 'grep -F -- "$reason" <<<"$out" || exit 1\n')
        self.assertEqual(lines["drop `-F` of grep"], 'grep -q -- "$reason" <<<"$out" || exit 1\n')
        self.assertEqual(lines["remove `exit 1`"], 'grep -q -F -- "$reason" <<<"$out" || :\n')


PYTHON = textwrap.dedent(
    r'''
    #!/usr/bin/env python3
    """A check: a < b in its docstring, sys.exit(1) and re.search("^x+$", s) too."""
    import re
    import sys

    LIMIT = 0x1F
    NAMED = r"^(ok|fine)$"


    def fail(message):
        print(f"FAIL: {message} (x == 1 in a message)")  # x < 2 and not y in a comment
        sys.exit(1)


    def check(words, report):
        # if words[0] == "x": return
        if not words or (len(words) > LIMIT):
            return 1
        first = words[0]
        if re.match(r"^\d+-[a-z]++$", first) is None and 0 < len(first) <= 8:
            fail("not a number: re.search(r'^x$', s)")
        if re.search("^(?:a|b)+$|^no\\Z", words[1], re.IGNORECASE) and first not in ("x", "y", True):
            raise SystemExit(2)
        for word in words[-2:]:
            if re.fullmatch(NAMED, word) or len(word) in (2, 3):
                report.fail(f"{word} is {len(word) < 4}")
                continue
            raise ValueError("FAIL: " + word)
        count, quiet = 0, False
        count += 1
        if first == "é…" or count > 2:
            return 2
        return 0


    if __name__ == "__main__":
        sys.exit(check(sys.argv[1:], None))
        sys.exit(0)
    '''
).lstrip("\n")

# (line, operator, description, replacement) of every fault the script must yield, and nothing else: not in
# the docstring, comments, messages or f-strings, no anchor that re.match or re.fullmatch implies (NAMED is
# only ever fully matched), no inner | of a pattern, no pattern that does not compile (`[a-z]+*`), no return
# that ends the function's path, no True moved as a number, no sys.exit(0).
PYTHON_EXPECTED = {
    (6, "constant", "`0x1F` -> `0x1E`", "0x1E"),
    (6, "constant", "`0x1F` -> `0x20`", "0x20"),
    (11, "failure", 'remove `print("FAIL…")`', "pass"),
    (12, "failure", "remove `sys.exit(1)`", "pass"),
    (17, "negation", "drop `not`", ""),
    (17, "operand", "drop `not words or`", ""),
    (17, "operand", "drop `or (len(words) > LIMIT)`", ""),
    (17, "relational", "`>` -> `>=`", ">="),
    (18, "failure", "remove `return`", "pass"),
    (19, "constant", "`0` -> `-1`", "-1"),
    (19, "constant", "`0` -> `1`", "1"),
    (20, "operand", r'drop `re.match(r"^\d+-[a-z]++$", first) is None and`', ""),
    (20, "pattern", "`+` -> `*` in the pattern", r'r"^\d*-[a-z]++$"'),
    (20, "pattern", "`+` -> `*` in the pattern", r'r"^\d+-[a-z]*+$"'),
    (20, "pattern", "drop `$` of the pattern", r'r"^\d+-[a-z]++"'),
    (20, "relational", "`is` -> `is not`", "is not"),
    (20, "operand", "drop `and 0 < len(first) <= 8`", ""),
    (20, "constant", "`0` -> `-1`", "-1"),
    (20, "constant", "`0` -> `1`", "1"),
    (20, "operand", "drop `0 <`", ""),
    (20, "relational", "`<` -> `<=`", "<="),
    (20, "operand", "drop `<= 8`", ""),
    (20, "relational", "`<=` -> `<`", "<"),
    (20, "constant", "`8` -> `7`", "7"),
    (20, "constant", "`8` -> `9`", "9"),
    (21, "failure", "remove `fail(…)`", "pass"),
    (22, "operand", r'drop `re.search("^(?:a|b)+$|^no\\Z", words[1], re.IGNORECASE) and`', ""),
    (22, "pattern", "drop `^` of the pattern", r'"(?:a|b)+$|^no\\Z"'),
    (22, "pattern", "drop `^` of the pattern", r'"^(?:a|b)+$|no\\Z"'),
    (22, "pattern", "`+` -> `*` in the pattern", r'"^(?:a|b)*$|^no\\Z"'),
    (22, "pattern", "drop `$` of the pattern", r'"^(?:a|b)+|^no\\Z"'),
    (22, "pattern", r"drop `\Z` of the pattern", r'"^(?:a|b)+$|^no"'),
    (22, "pattern", r"drop the alternative `^no\Z` of the pattern", r'"^(?:a|b)+$"'),
    (22, "pattern", "drop the alternative `^(?:a|b)+$` of the pattern", r'"^no\\Z"'),
    (22, "constant", "`1` -> `0`", "0"),
    (22, "constant", "`1` -> `2`", "2"),
    (22, "flag", "drop the flags `re.IGNORECASE` of re.search", ""),
    (22, "operand", 'drop `and first not in ("x", "y", True)`', ""),
    (22, "relational", "`not in` -> `in`", "in"),
    (23, "failure", "remove `raise SystemExit`", "pass"),
    (24, "constant", "`-2` -> `-1`", "-1"),
    (24, "constant", "`-2` -> `-3`", "-3"),
    (25, "operand", "drop `re.fullmatch(NAMED, word) or`", ""),
    (25, "operand", "drop `or len(word) in (2, 3)`", ""),
    (25, "relational", "`in` -> `not in`", "not in"),
    (25, "constant", "`2` -> `1`", "1"),
    (25, "constant", "`2` -> `3`", "3"),
    (25, "constant", "`3` -> `2`", "2"),
    (25, "constant", "`3` -> `4`", "4"),
    (26, "failure", "remove `report.fail(…)`", "pass"),
    (28, "failure", "remove `raise`", "pass"),
    (29, "constant", "`0` -> `-1`", "-1"),
    (29, "constant", "`0` -> `1`", "1"),
    (30, "constant", "`1` -> `0`", "0"),
    (30, "constant", "`1` -> `2`", "2"),
    (31, "relational", "`==` -> `!=`", "!="),
    (31, "operand", 'drop `first == "é…" or`', ""),
    (31, "operand", "drop `or count > 2`", ""),
    (31, "relational", "`>` -> `>=`", ">="),
    (31, "constant", "`2` -> `1`", "1"),
    (31, "constant", "`2` -> `3`", "3"),
    (32, "failure", "remove `return`", "pass"),
    (36, "relational", "`==` -> `!=`", "!="),
    (37, "failure", "remove `sys.exit(…)` around its argument", "check(sys.argv[1:], None)"),
    (37, "constant", "`1` -> `0`", "0"),
    (37, "constant", "`1` -> `2`", "2"),
}


class PythonFaults(unittest.TestCase):
    def test_a_python_script_gets_the_faults_that_blind_a_check_and_nothing_in_its_text(self):
        mutants = mutate.generate("checks/x.py", PYTHON)
        got = {(m.line, m.operator, m.description, m.replacement) for m in mutants}
        self.assertEqual(got, PYTHON_EXPECTED)
        self.assertEqual(len({m.key for m in mutants}), len(mutants))

    def test_each_python_fault_replaces_its_own_span_and_still_parses(self):
        lines = PYTHON.split("\n")
        for m in mutate.generate("checks/x.py", PYTHON):
            mutated = m.apply(PYTHON)
            ast.parse(mutated)
            self.assertEqual(mutated[: m.start], PYTHON[: m.start])
            self.assertEqual(mutated[m.start + len(m.replacement) :], PYTHON[m.end :])
            # What it replaces is what it names, where it names it, non-ASCII text before it on the line or not.
            self.assertTrue(PYTHON[m.start :].startswith(m.original), m.description)
            self.assertIn(m.original.split("\n")[0], lines[m.line - 1], m.description)
            if m.operator in ("relational", "constant"):
                self.assertEqual(f"`{m.original}` -> `{m.replacement}`", m.description)
        by = {(m.line, m.description, m.replacement): m.apply(PYTHON).split("\n") for m in mutate.generate("x.py", PYTHON)}
        self.assertEqual(by[(17, "drop `or (len(words) > LIMIT)`", "")][16], "    if not words:")
        self.assertEqual(by[(17, "drop `not`", "")][16], "    if words or (len(words) > LIMIT):")
        self.assertEqual(by[(20, "drop `0 <`", "")][19], r'    if re.match(r"^\d+-[a-z]++$", first) is None and len(first) <= 8:')
        self.assertEqual(by[(20, "drop `<= 8`", "")][19], r'    if re.match(r"^\d+-[a-z]++$", first) is None and 0 < len(first):')
        self.assertEqual(by[(21, "remove `fail(…)`", "pass")][20], "        pass")
        self.assertEqual(by[(22, "drop the flags `re.IGNORECASE` of re.search", "")][21],
                         r'    if re.search("^(?:a|b)+$|^no\\Z", words[1]) and first not in ("x", "y", True):')
        self.assertEqual(by[(31, "`>` -> `>=`", ">=")][30], '    if first == "é…" or count >= 2:')
        self.assertEqual(by[(37, "remove `sys.exit(…)` around its argument", "check(sys.argv[1:], None)")][36],
                         "    check(sys.argv[1:], None)")

    def test_the_modules_a_script_imports_beside_it_from_the_root_or_its_package(self):
        known = {"checks/check.py", "checks/__init__.py", "checks/util/__init__.py", "checks/util/text.py", "tools/mutate.py",
                 "checks/libc.py"}
        cases = [
            ("from check import Check\n", "checks/libc.py", {"checks/check.py"}),
            ("import checks.util.text\n", "tests/t.py", {"checks/__init__.py", "checks/util/__init__.py", "checks/util/text.py"}),
            ("from checks.util import text\n", "tests/t.py", {"checks/__init__.py", "checks/util/__init__.py", "checks/util/text.py"}),
            ("from . import check\nfrom .util import text\n", "checks/libc.py",
             {"checks/check.py", "checks/util/__init__.py", "checks/util/text.py"}),
            ("import mutate\nimport re\n", "checks/libc.py", set()),
            ("import libc\n", "checks/libc.py", set()),
        ]
        for text, rel, expected in cases:
            self.assertEqual(mutate_python.imports(text, rel, known), expected, text)


class DefaultFiles(unittest.TestCase):
    def test_every_source_of_src_and_its_folders_but_the_generated_table_and_no_self_test_of_the_checks(self):
        with tempfile.TemporaryDirectory() as tmp:
            root = Path(tmp)
            for name in ("src/a.c", "src/a.h", "src/newline_kernel/b.cc", "src/unicode_printable_table.cc", "src/notes.txt"):
                (root / name).parent.mkdir(parents=True, exist_ok=True)
                (root / name).write_text("")
            with mock.patch.object(mutate, "ROOT", root):
                self.assertEqual(mutate.source_files(None), ["src/a.c", "src/a.h", "src/newline_kernel/b.cc"])
                (root / "tests").mkdir()
                for name in ("tests/check_x.sh", "tests/check_tool_checks.sh"):
                    (root / name).write_text("")
                out = io.StringIO()
                with contextlib.redirect_stdout(out):
                    chosen = mutate.source_files(["tests/check_x.sh", "tests/check_tool_checks.sh", "tests/check_x.sh"])
                self.assertEqual(chosen, ["tests/check_x.sh"])
                self.assertEqual(out.getvalue(), "mutate: tests/check_tool_checks.sh is a self-test of the checks, not a check: no fault is planted in it\n")


class Workers(unittest.TestCase):
    def test_a_quarter_of_the_processors_the_process_may_run_on(self):
        for usable, machine, jobs in (({0, 1}, 15, 1), (set(range(8)), 15, 2), (set(range(16)), 64, 4)):
            with mock.patch.object(os, "sched_getaffinity", return_value=usable), mock.patch.object(os, "cpu_count", return_value=machine):
                self.assertEqual(mutate.default_jobs(), jobs, (usable, machine))
                out = io.StringIO()
                with contextlib.redirect_stdout(out), self.assertRaises(SystemExit):
                    mutate.main(["--help"])
                self.assertIn(f"workers (default: {jobs})", " ".join(out.getvalue().split()))


class EquivalentKeys(unittest.TestCase):
    def keys(self, text):
        return {m.key: m.line for m in mutate.generate("src/f.cc", text)}

    def test_a_key_survives_lines_moving_and_dies_with_its_lines_text(self):
        before = self.keys(FIXTURE)
        moved = self.keys("// two lines\n// above\n" + FIXTURE)
        self.assertEqual(set(before), set(moved))
        self.assertTrue(all(moved[k] == before[k] + 2 for k in before))
        edited = self.keys(FIXTURE.replace("if (a < 3 && !ok)", "if (a < 4 && !ok)"))
        lost = set(before) - set(edited)
        self.assertTrue(lost and all("a < 3" in k[1] for k in lost), lost)

    def test_alike_faults_on_one_line_get_distinct_keys(self):
        text = "bool g(int a, int b) { return a < 1 || b < 1; }\n"
        keys = [m.key for m in mutate.generate("src/g.cc", text)]
        self.assertEqual(len(keys), len(set(keys)))

    def test_the_file_is_read_back_into_the_same_keys(self):
        m = next(m for m in mutate.generate("src/f.cc", FIXTURE) if m.operator == "negation")
        with tempfile.TemporaryDirectory() as tmp:
            path = Path(tmp) / "eq.txt"
            # Whitespace inside the line's text does not matter; the reason must be there.
            path.write_text("# comment\n" + "\t".join([m.file, "  " + m.line_text.replace(" ", "   "), m.key[2]]) + "\tbecause\n")
            self.assertEqual(mutate.read_equivalents(path), {m.key: "because"})
            path.write_text("\t".join(m.key) + "\t\n")
            with self.assertRaises(SystemExit):
                mutate.read_equivalents(path)


PROJECT = {
    "CMakeLists.txt": """\
        cmake_minimum_required(VERSION 3.25)
        project(fixture C)
        add_compile_options(-Wall -Wextra -Werror)
        add_executable(check tests/check.c src/f.c)
        enable_testing()
        add_test(NAME check COMMAND check)
        add_test(NAME even_passes COMMAND bash ${CMAKE_SOURCE_DIR}/tests/run_even.sh 4)
        add_test(NAME even_fails_odd COMMAND bash ${CMAKE_SOURCE_DIR}/tests/run_even.sh 3)
        set_tests_properties(even_fails_odd PROPERTIES WILL_FAIL TRUE)
        # Reads check_even.sh's text and runs none of it, as the listing of failures does: it must not count
        # the fault that turns the "no number" report off as caught (it stays the one survivor).
        add_test(NAME every_check_failure_has_its_row
                 COMMAND grep -q -F "no number" ${CMAKE_SOURCE_DIR}/tests/check_even.sh)
        add_test(NAME skipped_check COMMAND bash ${CMAKE_SOURCE_DIR}/tests/check_skipped.sh)
        set_tests_properties(skipped_check PROPERTIES SKIP_RETURN_CODE 77)
        add_test(NAME ledger COMMAND sh -c "echo run >>@LEDGER@")
        # A Python check run by its path, with a module it imports.
        add_test(NAME odd_passes COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/check_odd.py 3)
        add_test(NAME odd_fails_even COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/check_odd.py 4)
        set_tests_properties(odd_fails_even PROPERTIES WILL_FAIL TRUE)
        add_test(NAME stamp_is_clean COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/check_stamp.py a)
        # The tool's runs write no bytecode, which a fault of the same size, written in the same second, would
        # find stale and not run: without that, no run passes unmutated and the preset is not run.
        add_test(NAME no_bytecode COMMAND python3 -c "import sys; sys.exit(not sys.flags.dont_write_bytecode)")
        # A post-test step, as the coverage preset's report: ctest runs it even when it only lists the tests.
        file(WRITE ${CMAKE_BINARY_DIR}/CTestCustom.cmake "set(CTEST_CUSTOM_POST_TEST \\"${CMAKE_COMMAND} -E echo {a report}\\")\\n")
        """,
    # A preset for another target, whose programs would run through binfmt_misc.
    "cross.cmake": """\
        # named for its triplet, whose row of targets.tsv says the tests run through qemu-fakearch
        """,
    "targets.tsv": "target\ttriplet\truns\tqemu_user\ncross\tcross\tqemu-user\tfakearch\n",
    # Run through a wrapper, which names it: the tests that run check_even.sh are found through run_even.sh.
    # Its empty-argument check is never fed one (one survivor); the rest is caught.
    "tests/run_even.sh": """\
        #!/usr/bin/env bash
        set -euo pipefail
        bash "$(dirname "$0")/check_even.sh" "$@"
        """,
    "tests/check_even.sh": """\
        #!/usr/bin/env bash
        set -euo pipefail
        n=$1
        [ -n "$n" ] || { echo "FAIL: no number"; exit 1; }
        [ $((n % 2)) -eq 0 ] || { echo "FAIL: $n is odd"; exit 1; }
        echo "$n is even"
        """,
    "tests/check_unrun.sh": """\
        #!/usr/bin/env bash
        [ -n "${1:-}" ] || exit 1
        """,
    "tests/check_skipped.sh": """\
        #!/usr/bin/env bash
        [ -z "${ALWAYS:-}" ] || exit 1
        exit 77
        """,
    # Its message is never read (one survivor); the rest is caught, oddity.py's faults too, through the import.
    "tests/check_odd.py": """\
        import sys

        from oddity import odd

        if not odd(int(sys.argv[1])):
            print(f"FAIL: {sys.argv[1]} is even")
            sys.exit(1)
        """,
    "tests/oddity.py": """\
        def odd(n):
            return n % 2 == 1
        """,
    # Two of its faults write the tree's stamp.txt, which it reads: each fault after them must find it clean.
    "tests/check_stamp.py": """\
        import sys
        from pathlib import Path

        stamp = Path(__file__).resolve().parent / "stamp.txt"
        if stamp.read_text() != "clean\\n":
            print("FAIL: the stamp was changed")
            sys.exit(1)
        if len(sys.argv) > 2:
            stamp.write_text("dirty\\n")
        """,
    "tests/stamp.txt": "clean\n",
    "tests/unrun.py": """\
        import sys

        sys.exit(2)
        """,
    "CMakePresets.json": """\
        {"version": 6,
         "configurePresets": [{"name": "test", "generator": "Unix Makefiles", "binaryDir": "${sourceDir}/build/test"},
                              {"name": "again", "inherits": "test", "binaryDir": "${sourceDir}/build/again"},
                              {"name": "cross", "inherits": "test", "binaryDir": "${sourceDir}/build/cross",
                               "toolchainFile": "${sourceDir}/cross.cmake"},
                              {"name": "unbuilt", "inherits": "test", "binaryDir": "${sourceDir}/build/unbuilt",
                               "cacheVariables": {"CMAKE_C_FLAGS": "-DBUILD_UNBUILT"}}],
         "testPresets": [{"name": "test", "configurePreset": "test"}, {"name": "again", "configurePreset": "again"},
                         {"name": "cross", "configurePreset": "cross"}, {"name": "unbuilt", "configurePreset": "unbuilt"}]}
        """,
    # lt's fault is caught; pos(0) is never asked, so three of its faults survive; removing either of
    # sign's returns does not build (-Werror=return-type); nothing is built of unbuilt but on the preset
    # unbuilt, where no test calls it; spin's constant or its start moved by one never ends.
    "src/f.c": """\
        int lt(int a, int b) { return a < b; }
        int pos(int a) {
          if (a > 0) return 1;
          return 0;
        }
        int sign(int a) {
          if (a < 0) return -1;
          else return 1;
        }
        #ifdef BUILD_UNBUILT
        int unbuilt(int a) { return a < 1; }
        #endif
        int spin(void) {
          int i = 0;
          while (i != 8) i = i + 2;
          return i;
        }
        """,
    "tests/check.c": """\
        int lt(int, int);
        int pos(int);
        int sign(int);
        int spin(void);
        int main(void) { return !(lt(1, 2) && !lt(2, 2) && pos(5) == 1 && sign(-1) == -1 && sign(0) == 1 && spin() == 8); }
        """,
}


@unittest.skipUnless(shutil.which("cmake") and shutil.which("git") and shutil.which("cc"), "needs cmake, git, cc")
class WholeRun(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = Path(self.tmp.name)
        for name, text in PROJECT.items():
            (self.root / name).parent.mkdir(parents=True, exist_ok=True)
            (self.root / name).write_text(textwrap.dedent(text).replace("@LEDGER@", str(self.root / "ledger")))
        subprocess.run(["git", "init", "-q", str(self.root)], check=True)
        subprocess.run(["git", "-C", str(self.root), "add", "."], check=True)
        # As where the tool is run bare (makepkg's check() clears the environment), Python may write bytecode.
        environment = mock.patch.dict(os.environ)
        environment.start()
        self.addCleanup(environment.stop)
        os.environ.pop("PYTHONDONTWRITEBYTECODE", None)

    def tearDown(self):
        self.tmp.cleanup()
        mutate.ROOT = Path(mutate.__file__).resolve().parent.parent

    def run_tool(self, *extra, presets="test"):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            status = mutate.main(["--root", str(self.root), "--presets", presets, "-j", "2", "--timeout", "2", *extra])
        return status, out.getvalue()

    def totals(self, out):
        return {
            line.split(":")[0].strip(): int(line.split(":")[1].split()[0])
            for line in out.splitlines()
            if line.split(":")[0].strip()
            in ("Planted", "Caught by a test", "Failed to compile", "Argued equivalent", "Same object code", "Not tried", "Surviving")
        }

    def test_survivors_fail_the_run_until_argued_and_every_outcome_is_counted(self):
        # A second preset takes the survivors; its own baseline is built from the unmutated tree.
        status, out = self.run_tool(presets="test,again")
        self.assertEqual(out.count("[again] "), 6, out)
        # What the run did not catch is what a rerun takes up: the three survivors and the three unbuilt.
        _, listed = self.run_tool("--rerun-survivors", "--list")
        self.assertEqual(listed.splitlines()[-1], "6 faults", listed)
        self.assertEqual(status, 1, out)
        totals = self.totals(out)
        self.assertEqual(totals["Surviving"], 3, out)
        self.assertEqual(totals["Argued equivalent"], 0, out)
        self.assertEqual(totals["Failed to compile"], 2, out)
        self.assertEqual((totals["Planted"], totals["Caught by a test"]), (18, 10), out)
        self.assertEqual(totals["Same object code"], 3, out)
        self.assertEqual(out.count("killed check (Timeout)"), 4, out)
        self.assertIn("src/f.c:3: relational `>` -> `>=`", out)
        self.assertIn("spin", (self.root / "src/f.c").read_text())  # the tree itself is never changed
        self.assertEqual((self.root / "src/f.c").read_text(), textwrap.dedent(PROJECT["src/f.c"]))
        # Each survivor is printed as a line for the equivalents file; argued, it no longer fails the run.
        keys = [line.split("key:", 1)[1].strip().replace("<reason>", "argued for the test") for line in out.splitlines() if "key:" in line]
        self.assertEqual(len(keys), 3)
        (self.root / "tools").mkdir()
        (self.root / "tools" / "mutate_equivalents.txt").write_text("\n".join(keys[:2]) + "\n")
        status, out = self.run_tool()
        self.assertEqual((status, self.totals(out)["Surviving"], self.totals(out)["Argued equivalent"]), (1, 1, 2), out)
        (self.root / "tools" / "mutate_equivalents.txt").write_text("\n".join(keys) + "\n")
        status, out = self.run_tool("--files", "src/f.c:1-4")
        self.assertEqual((status, self.totals(out)["Surviving"], self.totals(out)["Argued equivalent"]), (0, 0, 3), out)

    def test_since_takes_only_the_lines_changed(self):
        git = ["git", "-C", str(self.root), "-c", "user.name=t", "-c", "user.email=t@t"]
        subprocess.run([*git, "commit", "-qm", "fixture"], check=True)
        source = self.root / "src/f.c"
        source.write_text(source.read_text().replace("i != 8", "i != 10"))
        status, out = self.run_tool("--list", "--since", "HEAD")
        self.assertEqual(status, 0)
        self.assertEqual(out.splitlines(), ["src/f.c:15: relational `!=` -> `==`", "src/f.c:15: constant `10` -> `9`", "src/f.c:15: constant `10` -> `11`", "3 faults"])

    def test_a_tree_that_fails_its_tests_unmutated_is_refused(self):
        check = self.root / "tests" / "check.c"
        check.write_text(check.read_text().replace("return !(", "return (", 1))
        status, out = self.run_tool()
        self.assertEqual(status, 2, out)
        self.assertIn("mutate: preset test not run: the unmutated tree fails its tests: check (Failed)\n", out)
        totals = self.totals(out)
        self.assertEqual((totals["Caught by a test"], totals["Same object code"], totals["Not tried"]), (0, 0, 18), out)

    def test_faults_that_no_chosen_preset_builds_get_no_verdict_and_fail_the_run(self):
        with mock.patch.dict(mutate.TARGET_ONLY, {"src/f.c": {"elsewhere"}}):
            status, out = self.run_tool()
        totals = self.totals(out)
        self.assertEqual((totals["Planted"], totals["Not tried"]), (18, 18), out)
        self.assertEqual((totals["Caught by a test"], totals["Failed to compile"], totals["Same object code"]), (0, 0, 0), out)
        self.assertEqual(status, 1, out)
        self.assertIn("  src/f.c: 18 faults: only elsewhere build it\n", out)

    def test_a_fault_that_breaks_the_null_device_stops_the_run_and_one_broken_before_stops_it_at_once(self):
        calls = []

        def intact():  # the first fault's tests "replace" it
            calls.append(1)
            return len(calls) == 1

        with mock.patch.object(mutate, "null_device_intact", side_effect=intact):
            status, out = self.run_tool()
        self.assertEqual(status, 3, out)
        self.assertIn("mutate: /dev/null is no longer the null device after the fault src/f.c:", out)
        self.assertNotIn("Planted:", out)  # no report of verdicts that mean nothing
        self.assertEqual(out.count("[test] "), 0, out)  # nor any verdict of a fault
        regular = self.root / "null"
        regular.write_text("")
        with mock.patch.object(mutate, "NULL_DEVICE", str(regular)):
            status, out = self.run_tool()
        self.assertEqual((status, out), (3, f"mutate: {regular} is not the null device: no test can be trusted; nothing was run\n"))

    def test_a_preset_is_set_up_or_says_why_it_did_not_run_and_counts_nothing(self):
        binfmt, config = self.root / "binfmt", self.root / "binfmt.d"
        binfmt.mkdir()
        config.mkdir()
        (self.root / "tools").mkdir()
        # The project's registration, which the tool runs as root: here it writes the entry where it is looked for.
        (self.root / "tools" / "register_qemu_binfmt.sh").write_text(f'echo enabled >"{binfmt}/qemu-$1"\n')
        # The cross compiler the preset's triplet names; the build itself uses the machine's compiler.
        (self.root / "bin").mkdir()
        (self.root / "bin" / "cross-g++").write_text("#!/bin/sh\nexit 1\n")
        (self.root / "bin" / "cross-g++").chmod(0o755)
        path = f"{self.root / 'bin'}{os.pathsep}{os.environ.get('PATH', '')}"
        patches = [mock.patch.object(mutate, "BINFMT_DIR", binfmt), mock.patch.object(mutate, "BINFMT_CONFIG_DIR", config),
                   mock.patch.dict(os.environ, {"PATH": path})]
        with contextlib.ExitStack() as stack:
            for p in patches:
                stack.enter_context(p)
            mutate.ROOT = self.root
            self.assertIn("package qemu-user-static", mutate.prepare("cross"))
            self.assertIsNone(mutate.prepare("test"))
            (config / "qemu-fakearch.conf").write_text(":qemu-fakearch:M::x::/bin/false:F\n")
            with mock.patch.object(mutate, "is_root", return_value=False):
                status, out = self.run_tool(presets="test,cross")
            reason = "fakearch programs are not registered with binfmt_misc: run tools/register_qemu_binfmt.sh fakearch as root"
            self.assertEqual(out.count(f"mutate: preset cross not run: {reason}\n"), 1, out)
            self.assertIn(f"Preset not run:     cross: {reason}", out)
            self.assertNotIn("[cross] ", out)
            self.assertEqual(status, 2, out)
            # Unchanged code on test is no proof where cross was to build it too; what test caught stays caught.
            totals = self.totals(out)
            self.assertEqual((totals["Same object code"], totals["Not tried"], totals["Surviving"]), (0, 3, 3), out)
            self.assertEqual((totals["Caught by a test"], totals["Failed to compile"]), (10, 2), out)
            self.assertIn("src/f.c: 3 faults: same object code on test; preset cross not run", out)
            with mock.patch.object(mutate, "is_root", return_value=True):
                status, out = self.run_tool(presets="test,cross")
            self.assertIn("mutate: registered fakearch programs with binfmt_misc for preset cross", out)
            self.assertEqual(out.count("[cross] "), 6, out)
            totals = self.totals(out)
            self.assertEqual((status, totals["Same object code"], totals["Not tried"], totals["Surviving"]), (1, 3, 0, 3), out)
            (binfmt / "qemu-fakearch").write_text("disabled\n")
            self.assertIn("is not enabled", mutate.prepare("cross"))

    def test_a_scripts_faults_run_the_tests_that_run_it_and_are_never_the_same_object_code(self):
        scripts = ["tests/check_even.sh", "tests/check_unrun.sh", "tests/check_skipped.sh"]
        status, out = self.run_tool("--files", *scripts)
        totals = self.totals(out)
        self.assertEqual((totals["Planted"], totals["Caught by a test"], totals["Surviving"]), (12, 7, 1), out)
        self.assertEqual((totals["Same object code"], totals["Failed to compile"], totals["Not tried"]), (0, 0, 4), out)
        self.assertEqual(status, 1, out)
        self.assertIn("tests/check_even.sh:4: failure `|| { … }` -> `|| true` (tried on test)", out)
        self.assertIn("killed even_fails_odd (Failed)", out)
        self.assertIn("  tests/check_unrun.sh: 2 faults: no test of test runs it\n", out)
        self.assertIn("  tests/check_skipped.sh: 2 faults: its tests are skipped on test\n", out)
        # Only the unmutated runs of the two copies ran the test that runs no script.
        self.assertEqual((self.root / "ledger").read_text(), "run\nrun\n")

    def test_a_python_scripts_faults_run_the_tests_that_run_it_or_import_it(self):
        scripts = ["tests/check_odd.py", "tests/oddity.py", "tests/unrun.py"]
        status, out = self.run_tool("--files", *scripts)
        totals = self.totals(out)
        self.assertEqual((totals["Planted"], totals["Caught by a test"], totals["Surviving"]), (9, 7, 1), out)
        self.assertEqual((totals["Same object code"], totals["Failed to compile"], totals["Not tried"]), (0, 0, 1), out)
        self.assertEqual(status, 1, out)
        self.assertIn('tests/check_odd.py:6: failure remove `print("FAIL…")` (tried on test)', out)
        self.assertEqual(len(re.findall(r"\[test\] tests/oddity\.py:2 .*: killed odd_passes \(Failed\)", out)), 3, out)
        self.assertIn("[test] tests/check_odd.py:7 failure remove `sys.exit(1)`: killed odd_fails_even (Failed)", out)
        self.assertIn("  tests/unrun.py: 1 faults: no test of test runs it\n", out)

    def test_what_a_fault_writes_in_the_tree_is_put_back_before_the_next_one(self):
        status, out = self.run_tool("--files", "tests/check_stamp.py", "-j", "1")
        totals = self.totals(out)
        # Only `!=` -> `==` is caught: `>` -> `>=` and `2` -> `1` write the stamp, and `2` -> `3` finds it clean.
        self.assertEqual((totals["Planted"], totals["Caught by a test"], totals["Surviving"]), (6, 1, 5), out)
        self.assertIn("[test] tests/check_stamp.py:8 constant `2` -> `3`: survived", out)
        for fault in ("relational `>` -> `>=`", "constant `2` -> `1`"):
            self.assertIn(f"mutate: the fault tests/check_stamp.py:8 {fault} changed tests/stamp.txt in its copy of the tree: "
                          "put back for the faults after it\n", out)
        self.assertEqual(out.count("mutate: the fault "), 2, out)
        self.assertEqual((self.root / "tests/stamp.txt").read_text(), "clean\n")
        self.assertEqual(status, 1, out)

    def test_a_fault_with_the_same_object_code_on_one_preset_and_tested_alive_on_another_survives(self):
        # unbuilt's three faults leave test's objects as they were; the preset unbuilt compiles them and its
        # test passes: they survive, and only test's identical objects are no proof of anything.
        status, out = self.run_tool(presets="test,unbuilt")
        totals = self.totals(out)
        self.assertEqual((totals["Surviving"], totals["Same object code"], totals["Not tried"]), (6, 0, 0), out)
        self.assertIn("src/f.c:11: relational `<` -> `<=` (tried on test,unbuilt)", out)
        self.assertEqual(status, 1, out)
        # In the other order too.
        status, out = self.run_tool(presets="unbuilt,test")
        totals = self.totals(out)
        self.assertEqual((totals["Surviving"], totals["Same object code"], totals["Not tried"]), (6, 0, 0), out)

    def test_a_fault_is_undone_with_the_text_it_was_made_from_while_the_tree_changes(self):
        # The unmutated runs break lt in the working tree, as an edit during a run would. Each copy undoes
        # its last fault before the next preset's unmutated run with the text the faults were made from, so
        # that preset runs as the first did.
        source, cmake = self.root / "src/f.c", self.root / "CMakeLists.txt"
        cmake.write_text(cmake.read_text().replace('"echo run', f"\"sed -i 's/a < b/a > b/' {source}; echo run"))
        status, out = self.run_tool("--files", "src/f.c", presets="test,again")
        self.assertIn("a > b", source.read_text())
        self.assertNotIn("preset again not run", out)
        self.assertEqual(out.count("[again] "), 6, out)
        totals = self.totals(out)
        self.assertEqual((totals["Planted"], totals["Caught by a test"], totals["Surviving"]), (18, 10, 3), out)
        self.assertEqual(status, 1, out)

    def test_a_file_the_tree_no_longer_has_goes_from_the_copies_too(self):
        # check_unrun.sh named by a glob, as tests/CMakeLists.txt names the checks: gone from the tree, it
        # must be gone from a copy that a run before made, or the test would still run it there.
        cmake = self.root / "CMakeLists.txt"
        cmake.write_text(cmake.read_text() + textwrap.dedent("""\
            file(GLOB unrun ${CMAKE_SOURCE_DIR}/tests/check_unrun.sh)
            add_test(NAME unrun_is_gone COMMAND sh -c "test -z '${unrun}'")
            set_tests_properties(unrun_is_gone PROPERTIES WILL_FAIL TRUE)
            """))
        status, out = self.run_tool("--files", "tests/check_even.sh")
        self.assertEqual(self.totals(out)["Caught by a test"], 7, out)
        subprocess.run(["git", "-C", str(self.root), "rm", "-q", "-f", "tests/check_unrun.sh"], check=True)
        cmake.write_text(cmake.read_text().replace("set_tests_properties(unrun_is_gone PROPERTIES WILL_FAIL TRUE)\n", ""))
        status, out = self.run_tool("--files", "tests/check_even.sh")
        self.assertNotIn("preset test not run", out)
        self.assertEqual(self.totals(out)["Caught by a test"], 7, out)
        self.assertFalse((self.root / "build/mutate/w0/tests/check_unrun.sh").exists())

    def test_faults_are_planted_in_the_text_they_were_made_from_while_the_tree_changes(self):
        # The unmutated runs add a line above the script's faults, as a merge into the tree during a run would.
        script, cmake = self.root / "tests/check_even.sh", self.root / "CMakeLists.txt"
        cmake.write_text(cmake.read_text().replace('"echo run', f"\"sed -i '1a # a line more' {script}; echo run"))
        status, out = self.run_tool("--files", "tests/check_even.sh")
        self.assertIn("# a line more", script.read_text())
        totals = self.totals(out)
        self.assertEqual((totals["Planted"], totals["Caught by a test"], totals["Surviving"]), (8, 7, 1), out)
        self.assertIn("tests/check_even.sh:4: failure `|| { … }` -> `|| true` (tried on test)", out)
        self.assertIn('mutated:  [ -n "$n" ] || true', out)


if __name__ == "__main__":
    os.environ.pop("CI", None)
    unittest.main()
