#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Alpine's recipe for nubrix, as far as a machine without abuild and apk can judge it:

  alpine_recipe.py APKBUILD TARBALL VERSION WORK

- it parses in dash and in BusyBox's sh (Alpine's /bin/sh) and, sourced there, sets the variables abuild
  reads: the name, the version, the subpackages, the source and its sha512sums (TARBALL's), the dependencies,
  and build, check and package as functions;
- its package(), run by each shell (BusyBox's with its own applets first in PATH, as on Alpine) over a build of
  TARBALL configured as its build() configures it, installs files that abuild's split functions move into
  exactly the subpackages meant for them, and leaves the main package the executable alone.

WORK is made anew. abuild itself, apk, musl and Alpine's compilers are not here: build() and check() are not
run. Skipped (77) with the reason where dash, busybox or cmake is missing.
"""

from __future__ import annotations

import difflib
import hashlib
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check import FAILED, SKIP, Check  # noqa: E402

FAILURES = {
    "does_not_parse": "{apkbuild} does not parse in {shell}: {error}",
    "fails_when_sourced": "{apkbuild} fails when {shell} sources it: {output}",
    "variables_differ": "{apkbuild}, read by {shell}: {difference}",
    "no_cmake": "{shell} reads no cmake in makedepends",
    "other_sums": "{shell} reads sha512sums that are not the tarball's: '{got}', not '{expected}'",
    "no_pkgdesc": "{shell} reads no pkgdesc of 1 to 128 characters",
    "no_url": "{shell} reads no url",
    "does_not_build": "the tool of {tarball} did not build",
    "package_fails": "package() failed in {shell}: {where}",
    "split_fails": "in {shell}, abuild's split of nubrix-{kind} would fail: package() installed none of {paths}",
    "subpackage_holds": "in {shell}, nubrix-{kind} would hold '{got}', not '{expected}'",
    "main_package_holds": "in {shell}, the split leaves '{got}' in the main package, not '{expected}'",
}
USAGE = "alpine_recipe.py APKBUILD TARBALL VERSION WORK"
# Each shell by its name in the messages, and its command.
SHELLS = {"dash": ["dash"], "busybox sh": ["busybox", "sh"]}
# What abuild's split functions move out of the package directory, by subpackage (abuild.in's default_doc,
# default_bashcomp, default_zshcomp and default_fishcomp, alpinelinux/abuild at commit 000161c18780): a
# subpackage named NAME-doc, NAME-bash-completion, NAME-zsh-completion or NAME-fish-completion runs the split
# of that kind. amove fails the bash and zsh splits where their folder is missing; the doc and fish splits
# tolerate it.
SPLITS = {
    "doc": ["usr/share/doc", "usr/share/man", "usr/share/info", "usr/share/html", "usr/share/sgml",
            "usr/share/licenses", "usr/share/gtk-doc", "usr/share/ri", "usr/share/help"],
    "bash-completion": ["usr/share/bash-completion/completions"],
    "zsh-completion": ["usr/share/zsh/site-functions"],
    "fish-completion": ["usr/share/fish/vendor_completions.d", "usr/share/fish/completions"],
}
MUST_MOVE = {"bash-completion", "zsh-completion"}
# What each package must hold once split, in byte order.
FILES = {
    "main": ["usr/bin/nubrix"],
    "doc": ["usr/share/doc/nubrix/README.md", "usr/share/licenses/nubrix/LICENSE", "usr/share/man/man1/nubrix.1.gz"],
    "bash-completion": ["usr/share/bash-completion/completions/nubrix"],
    "zsh-completion": ["usr/share/zsh/site-functions/_nubrix"],
    "fish-completion": ["usr/share/fish/vendor_completions.d/nubrix.fish"],
}
# Sourced as abuild sources it, with set -e, printing each variable abuild reads, one a line. abuild splits
# sha512sums into words (set -- $sha512sums): the sum, then the file's name.
READ_VARIABLES = r'''set -e; . "$1"
for f in build check package; do
  case $(type "$f" 2>&1 | head -n 1) in *function*) echo "function $f" ;; *) echo "not-a-function $f" ;; esac
done
printf "%s\n" "pkgname=$pkgname" "pkgver=$pkgver" "pkgrel=$pkgrel" "license=$license" "arch=$arch" \
  "source=$source" "subpackages=$subpackages" "makedepends=$makedepends" "depends=${depends-}" \
  "sha512sums=$(echo $sha512sums)" "pkgdesc=$pkgdesc" "url=$url"'''


def expected_variables(version: str) -> list[str]:
    """The lines READ_VARIABLES prints first, as they must be."""
    return ["function build", "function check", "function package", "pkgname=nubrix", f"pkgver={version}",
            "pkgrel=0", "license=MIT", "arch=all", f"source=nubrix-{version}.tar.gz",
            "subpackages=" + " ".join(f"nubrix-{kind}" for kind in SPLITS)]


def difference(expected: list[str], got: list[str]) -> str:
    """What diff would mark, hunk by hunk: < a line expected, then > the line got in its place."""
    marks = []
    for tag, first, last, got_first, got_last in difflib.SequenceMatcher(a=expected, b=got).get_opcodes():
        if tag != "equal":
            marks += [f"< {line}" for line in expected[first:last]] + [f"> {line}" for line in got[got_first:got_last]]
    return " ".join(marks)


def files_of(folder: Path) -> list[str]:
    """Every path in the folder but a folder's, in byte order."""
    found = []
    for top, folders, files in os.walk(folder):
        found += [os.path.relpath(os.path.join(top, name), folder) for name in files]
        found += [os.path.relpath(os.path.join(top, name), folder) for name in folders
                  if os.path.islink(os.path.join(top, name))]
    return sorted(found, key=os.fsencode)


def one_line(text: str) -> str:
    return " ".join(text.splitlines())


def build_tool(check: Check, tarball: str, builddir: Path, work: Path) -> None:
    """The build tree package() installs from: the tarball configured as build() configures it, the tool alone."""
    builddir.mkdir(parents=True)
    check.output_of("tar", "-xzf", tarball, "-C", str(builddir), "--strip-components=1")
    jobs = os.environ.get("CTEST_PARALLEL_LEVEL") or str(len(os.sched_getaffinity(0)))
    with open(work / "build.log", "wb") as log:
        for command in (["cmake", "-B", "build", "-DCMAKE_BUILD_TYPE=None", "-DCMAKE_INSTALL_PREFIX=/usr",
                         "-DNUBRIX_TESTS=OFF"],
                        ["cmake", "--build", "build", "-j", jobs, "--target", "nubrix", "nubrix_documents"]):
            if subprocess.run(command, cwd=builddir, stdout=log, stderr=subprocess.STDOUT).returncode:
                log.close()
                print((work / "build.log").read_text(encoding="utf-8", errors="replace"), end="")
                check.fail("does_not_build", tarball=tarball)
                sys.exit(FAILED)


def read(check: Check, name: str, shell: list[str], apkbuild: str, version: str, sums: str) -> bool:
    """Whether the shell parses the recipe and, sourcing it, reads each variable as it must be."""
    parse = subprocess.run([*shell, "-n", apkbuild], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                           errors="replace")
    if parse.returncode:
        check.fail("does_not_parse", apkbuild=apkbuild, shell=name, error=one_line(parse.stderr))
        return False
    run = subprocess.run([*shell, "-c", READ_VARIABLES, "sh", apkbuild], stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, errors="replace")
    if run.returncode:
        check.fail("fails_when_sourced", apkbuild=apkbuild, shell=name, output=one_line(run.stdout))
        return False
    variables = run.stdout.splitlines()
    found = []
    expected = expected_variables(version)
    if variables[:len(expected)] != expected:
        found.append(("variables_differ", {"apkbuild": apkbuild,
                                           "difference": difference(expected, variables[:len(expected)])}))
    if not any(re.fullmatch(r"makedepends=(.* )?cmake( .*)?", line) for line in variables):
        found.append(("no_cmake", {}))
    got = "\n".join(line.removeprefix("sha512sums=") for line in variables if line.startswith("sha512sums="))
    if got != sums:
        found.append(("other_sums", {"got": got, "expected": sums}))
    if not any(re.fullmatch(r"pkgdesc=.{1,128}", line) for line in variables):
        found.append(("no_pkgdesc", {}))
    if not any(re.match(r"url=.", line) for line in variables):
        found.append(("no_url", {}))
    for key, fields in found:
        check.fail(key, shell=name, **fields)
    return not found


def package(check: Check, name: str, shell: list[str], apkbuild: str, builddir: Path, work: Path) -> None:
    """package() as abuild runs it, in builddir with pkgdir set and set -e; then split as abuild's amove splits:
    each path of a subpackage's split moved from pkgdir to the subpackage's folder. The recipe was read as it
    must be, so it names every subpackage."""
    packages = work / "pkg" / name.replace(" ", "-")
    pkgdir = packages / "nubrix"
    pkgdir.mkdir(parents=True)
    path = os.environ.get("PATH", "")
    if name != "dash":
        path = f"{work / 'busybox-bin'}{os.pathsep}{path}"
    environment = dict(os.environ, PATH=path, pkgdir=str(pkgdir), srcdir=str(work / "src"), builddir=str(builddir))
    run = subprocess.run([*shell, "-c", 'set -e; . "$1"; package', "sh", apkbuild], cwd=builddir, env=environment,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    if run.returncode:
        # The first lines after cmake's own ("-- Installing: ..."): where it stopped.
        where = [line for line in run.stdout.splitlines() if not line.startswith("-- ")][:3]
        check.fail("package_fails", shell=name, where=" ".join(where))
        return
    for kind, paths in SPLITS.items():
        subpkgdir = packages / f"nubrix-{kind}"
        subpkgdir.mkdir()
        moved = False
        for split in paths:
            if os.path.exists(pkgdir / split):
                (subpkgdir / split).parent.mkdir(parents=True, exist_ok=True)
                shutil.move(pkgdir / split, subpkgdir / split)
                moved = True
        if kind in MUST_MOVE and not moved:
            check.fail("split_fails", shell=name, kind=kind, paths=" ".join(paths))
        got = files_of(subpkgdir)
        if got != FILES[kind]:
            check.fail("subpackage_holds", shell=name, kind=kind, got=" ".join(got), expected=" ".join(FILES[kind]))
    got = files_of(pkgdir)
    if got != FILES["main"]:
        check.fail("main_package_holds", shell=name, got=" ".join(got), expected=" ".join(FILES["main"]))


def main() -> None:
    check = Check(FAILURES, USAGE)
    apkbuild, tarball, version, folder = check.arguments(4)
    for program in ("dash", "busybox", "cmake"):
        if shutil.which(program) is None:
            print(f"skipped: {program} is not installed (package {program})")
            sys.exit(SKIP)
    apkbuild, tarball = os.path.realpath(apkbuild), os.path.realpath(tarball)
    try:
        with open(tarball, "rb") as data:
            sums = f"{hashlib.file_digest(data, 'sha512').hexdigest()} {os.path.basename(tarball)}"
    except OSError as error:
        check.fail("unreadable", command=tarball, error=error)
        sys.exit(FAILED)
    work = Path(folder).resolve()
    shutil.rmtree(work, ignore_errors=True)
    (work / "busybox-bin").mkdir(parents=True)
    check.output_of("busybox", "--install", "-s", str(work / "busybox-bin"))
    builddir = work / "src" / f"nubrix-{version}"
    for name, shell in SHELLS.items():
        if not read(check, name, shell, apkbuild, version, sums):
            continue
        # Made once, when the first shell gets as far as package().
        if not builddir.exists():
            build_tool(check, tarball, builddir, work)
        package(check, name, shell, apkbuild, builddir, work)
    check.done("APKBUILD: parsed and sourced by dash and BusyBox sh; package() run by both installs what abuild's "
               "splits move into nubrix-doc, -bash-completion, -zsh-completion and -fish-completion, leaving the "
               "executable alone in nubrix")


if __name__ == "__main__":
    main()
