#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Tests of tools/mutate.py: the faults it plants in a small fixture, the keys of argued equivalents, and a
whole run over a tiny CMake project whose test catches some faults and misses others."""

import contextlib
import io
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import mutate  # noqa: E402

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
        """,
    "CMakePresets.json": """\
        {"version": 6,
         "configurePresets": [{"name": "test", "generator": "Unix Makefiles", "binaryDir": "${sourceDir}/build/test"},
                              {"name": "again", "inherits": "test", "binaryDir": "${sourceDir}/build/again"}],
         "testPresets": [{"name": "test", "configurePreset": "test"}, {"name": "again", "configurePreset": "again"}]}
        """,
    # lt's fault is caught; pos(0) is never asked, so three of its faults survive; removing either of
    # sign's returns does not build (-Werror=return-type); nothing is built of unbuilt; spin's constant moved
    # by one never ends.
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
        #if 0
        int unbuilt(int a) { return a < 1; }
        #endif
        int spin(void) {
          int i = 0;
          while (i != 8) i += 2;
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
            (self.root / name).write_text(textwrap.dedent(text))
        subprocess.run(["git", "init", "-q", str(self.root)], check=True)
        subprocess.run(["git", "-C", str(self.root), "add", "."], check=True)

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
            in ("Planted", "Caught by a test", "Failed to compile", "Argued equivalent", "Same object code", "Surviving")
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
        self.assertEqual((totals["Planted"], totals["Caught by a test"]), (16, 8), out)
        self.assertEqual(totals["Same object code"], 3, out)
        self.assertEqual(out.count("killed check (Timeout)"), 2, out)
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


if __name__ == "__main__":
    os.environ.pop("CI", None)
    unittest.main()
