#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Arch Linux's package of nubrix, built as Arch builds it and judged as installed:

  arch_package.py build PKGBUILD TARBALL WORK
      makepkg builds PKGBUILD (the release's, with the tarball's sum) from TARBALL, with Arch's flags
      (tests/arch_makepkg.conf) and check(), as an unprivileged user (user 1, daemon, when run as root:
      makepkg refuses root); the package, its debug package and makepkg's log go to WORK/good
  arch_package.py check DIR VERSION
      judges DIR's nubrix-VERSION-1-x86_64.pkg.tar.zst, its -debug package and makepkg.log: configure chose
      glibc, dynamic; check() ran the suite and every test passed; pacman installs the package into a test
      root (--root, --dbpath); its files are exactly at Arch's paths; the installed tool counts; every unit
      was compiled with Arch's CFLAGS (the debug information's producer lines) and none with CMake's Release
      optimisation; the executable was linked with Arch's LDFLAGS (RELR)

Skipped (77) with the reason where makepkg, pacman, bsdtar or a way to run as another user is missing.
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
from check import FAILED, SKIP, Check  # noqa: E402

FAILURES = {
    "makepkg_fails": "makepkg failed (status {status}) to build {pkgbuild}; its log is {log}",
    "not_dynamic": "the build did not choose the system's glibc, dynamic: {line}",
    "no_check_run": "the makepkg log shows no check() run: {log}",
    "suite_failed": "check() did not pass every test of the suite: {summary}",
    "not_installed": "pacman could not install {package} into a test root",
    "not_at_archs_paths": "the package's files are not at Arch's paths: {difference}",
    "miscounts": "the installed nubrix counts '{got}' for a file of 3 lines and 14 bytes, not '3 / 14'",
    "no_relr": "the installed nubrix was linked without Arch's LDFLAGS: it has no RELR relocations "
               "(-z pack-relative-relocs)",
    "no_debug_file": "{debug} holds no usr/lib/debug/usr/bin/nubrix.debug",
    "no_producer": "the debug package names no compiler options (no DW_AT_producer)",
    "without_archs_flag": "a unit was compiled without Arch's flag {option}: {producer}",
    "release_optimisation": "a unit was compiled with CMake's Release optimisation (-O3): {producer}",
}
USAGE = "arch_package.py build PKGBUILD TARBALL WORK, or arch_package.py check DIR VERSION"
ARGUMENTS = {"build": 4, "check": 3}
# Where Arch's package puts each file: its licence under /usr/share/licenses/nubrix, the completions where
# bash-completion, zsh and fish look on Arch, no Debian copyright file or changelog.
ARCH_PATHS = ["usr/bin/nubrix", "usr/share/bash-completion/completions/nubrix", "usr/share/doc/nubrix/README.md",
              "usr/share/fish/vendor_completions.d/nubrix.fish", "usr/share/licenses/nubrix/LICENSE",
              "usr/share/man/man1/nubrix.1.gz", "usr/share/zsh/site-functions/_nubrix"]
# Options of Arch's CFLAGS and CXXFLAGS that GCC records in each unit's DW_AT_producer, and that neither
# Debian's GCC nor the project's own flags give by themselves (GCC records its default -march=x86-64
# -mtune=generic too, so those tell nothing).
ARCH_COMPILE_OPTIONS = ["-O2", "-fno-plt", "-fno-omit-frame-pointer", "-mno-omit-leaf-frame-pointer"]
DEBUG_FILE = "usr/lib/debug/usr/bin/nubrix.debug"
MAKEPKG_CONF = Path(__file__).resolve().parent.parent / "tests" / "arch_makepkg.conf"
PATH = "/usr/local/bin:/usr/bin:/bin"


def need(program: str, package: str) -> None:
    if shutil.which(program) is None:
        print(f"skipped: {program} is not installed (package {package})")
        sys.exit(SKIP)


def build(check: Check, pkgbuild: str, tarball: str, work: str) -> None:
    need("makepkg", "makepkg")
    need("bsdtar", "libarchive-tools")
    need("fakeroot", "fakeroot")
    run_as: list[str] = []
    root = os.geteuid() == 0
    if root:
        need("setpriv", "util-linux")
        run_as = ["setpriv", "--reuid=1", "--regid=1", "--clear-groups", "--reset-env"]
    # A folder of the builder's own, where every user can reach it: the build tree may lie under one closed to
    # others.
    with tempfile.TemporaryDirectory(prefix="nubrix-makepkg.") as folder:
        there = Path(folder)
        there.chmod(0o755)
        shutil.copy(pkgbuild, there / "PKGBUILD")
        shutil.copy(tarball, there)
        shutil.copy(MAKEPKG_CONF, there)
        if root:
            for path in [there, *there.iterdir()]:
                os.chown(path, 1, 1)
        jobs = os.environ.get("CTEST_PARALLEL_LEVEL") or str(os.cpu_count())
        user = check.output_of(*run_as, "id", "-u").strip()
        print(f"makepkg as user {user}, {jobs} jobs, in {there}", flush=True)
        with open(there / "makepkg.log", "wb") as log:
            status = subprocess.run([*run_as, "env", f"HOME={there}", f"PATH={PATH}", f"MAKEFLAGS=-j{jobs}",
                                     f"CTEST_PARALLEL_LEVEL={jobs}", "makepkg", "--config",
                                     str(there / "arch_makepkg.conf"), "--nodeps", "--noconfirm"],
                                    cwd=there, stdout=log, stderr=subprocess.STDOUT).returncode
        good = Path(work) / "good"
        shutil.rmtree(good, ignore_errors=True)
        good.mkdir(parents=True)
        shutil.copy(there / "makepkg.log", good)
        for package in there.glob("*.pkg.tar.zst"):
            shutil.copy(package, good)
    text = (good / "makepkg.log").read_text(encoding="utf-8", errors="replace")
    if status:
        print("\n".join(text.splitlines()[-60:]))
        check.fail("makepkg_fails", status=status, pkgbuild=pkgbuild, log=good / "makepkg.log")
        sys.exit(FAILED)
    print("\n".join(line for line in text.splitlines() if line.startswith("==> ") or "tests passed" in line))
    for path in sorted(good.iterdir()):
        print(f"{path.stat().st_size:>10}  {path.name}")
    check.done(f"makepkg built {pkgbuild} into {good}")


def files_under(root: Path) -> list[str]:
    """The files in the root, not pacman's list of them (which it takes from the package's .MTREE), pacman's
    database aside: every path but a folder's, in byte order."""
    found = []
    for top, folders, files in os.walk(root):
        if Path(top) == root / "var/lib/pacman":
            folders.clear()
            continue
        found += [os.path.relpath(os.path.join(top, name), root) for name in files]
        found += [os.path.relpath(os.path.join(top, name), root) for name in folders
                  if os.path.islink(os.path.join(top, name))]
    return sorted(found, key=os.fsencode)


def difference(expected: list[str], found: list[str]) -> str:
    """What diff would mark: > a path found that Arch's package does not have, < one it has that is missing."""
    return " ".join([f"> {path}" for path in found if path not in expected] +
                    [f"< {path}" for path in expected if path not in found])


def installed(check: Check, package: Path, work: Path, as_root: list[str]) -> None:
    root = work / "root"
    (root / "var/lib/pacman").mkdir(parents=True)
    (work / "pacman.conf").write_text("[options]\nArchitecture = x86_64\n", encoding="utf-8")
    # The test root holds no glibc package to satisfy the dependency: --nodeps twice leaves it unchecked.
    run = subprocess.run([*as_root, "pacman", "-U", "--root", str(root), "--dbpath", str(root / "var/lib/pacman"),
                          "--config", str(work / "pacman.conf"), "--noconfirm", "--nodeps", "--nodeps",
                          "--noscriptlet", str(package)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         text=True, errors="replace")
    if run.returncode:
        print(run.stdout, end="")
        check.fail("not_installed", package=package)
        return
    found = files_under(root)
    if found != ARCH_PATHS:
        check.fail("not_at_archs_paths", difference=difference(ARCH_PATHS, found))
    three = work / "three-lines"
    three.write_text("one\ntwo\nthree\n", encoding="utf-8")
    tool = str(root / "usr/bin/nubrix")
    counts = []
    for flag in ("-l", "-c"):
        try:
            counted = subprocess.run([tool, flag, str(three)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, errors="replace").stdout
        except OSError as error:
            counted = str(error)
        counts.append(counted.rstrip("\n"))
    got = " / ".join(counts)
    if got != "3 / 14":
        check.fail("miscounts", got=got)
    dynamic = check.output_of("readelf", "-d", tool, may_fail=True)
    if "(RELR)" not in dynamic:
        check.fail("no_relr")


def producers_of(check: Check, debug: Path, work: Path) -> list[str]:
    (work / "debug").mkdir()
    run = subprocess.run(["bsdtar", "-xf", str(debug), "-C", str(work / "debug"), DEBUG_FILE],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    if run.returncode:
        print(run.stdout, end="")
        check.fail("no_debug_file", debug=debug)
        return []
    info = check.output_of("readelf", "--debug-dump=info", str(work / "debug" / DEBUG_FILE), may_fail=True)
    producers = set()
    for line in info.splitlines():
        found = re.search(r"DW_AT_producer *:.*: (GNU .*)$", line)
        if found:
            producers.add(found.group(1))
    if not producers:
        check.fail("no_producer")
    return sorted(producers)


def judge(check: Check, folder: str, version: str) -> None:
    need("pacman", "pacman-package-manager")
    need("bsdtar", "libarchive-tools")
    directory = Path(folder)
    package = directory / f"nubrix-{version}-1-x86_64.pkg.tar.zst"
    debug = directory / f"nubrix-debug-{version}-1-x86_64.pkg.tar.zst"
    log_path = directory / "makepkg.log"
    # pacman installs only as root: anyone else is root in a user namespace of their own.
    as_root: list[str] = []
    if os.geteuid() != 0:
        if subprocess.run(["unshare", "--map-root-user", "true"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode:
            print("skipped: pacman needs root, or a user namespace to be root in")
            sys.exit(SKIP)
        as_root = ["unshare", "--map-root-user"]
    try:
        log = log_path.read_text(encoding="utf-8", errors="replace").splitlines()
    except OSError as error:
        check.fail("unreadable", command=str(log_path), error=error)
        sys.exit(FAILED)

    # The configure's one line on what it chose: Arch's glibc, dynamic, by default (no option in the PKGBUILD).
    if not any(line.startswith("-- nubrix: the tool links against glibc as a dynamic PIE") for line in log):
        chosen = [line for line in log if "the tool links against" in line]
        check.fail("not_dynamic", line=" ".join(chosen) or "no such line")
    if "==> Starting check()..." not in log:
        check.fail("no_check_run", log=log_path)
    if not any(re.fullmatch(r"100% tests passed, 0 tests failed out of [0-9]+", line) for line in log):
        summaries = [line for line in log if "tests passed" in line]
        check.fail("suite_failed", summary=" ".join(summaries) or "no CTest summary")

    with tempfile.TemporaryDirectory(prefix="nubrix-arch-check.") as folder_of_work:
        work = Path(folder_of_work)
        installed(check, package, work, as_root)
        producers = producers_of(check, debug, work)
    for producer in producers:
        options = producer.split(" ")
        for option in ARCH_COMPILE_OPTIONS:
            if option not in options:
                check.fail("without_archs_flag", option=option, producer=producer)
        if "-O3" in options:
            check.fail("release_optimisation", producer=producer)
    check.done("Arch package: check() passed the suite; installed by pacman at Arch's paths, it counts; "
               f"compiled with Arch's flags ({len(producers)} producer lines), linked with its LDFLAGS")


def main() -> None:
    check = Check(FAILURES, USAGE)
    mode, *arguments = check.arguments(ARGUMENTS.get(sys.argv[1] if len(sys.argv) > 1 else "", 0) or -1)
    if mode == "build":
        build(check, *arguments)
    else:
        judge(check, *arguments)


if __name__ == "__main__":
    main()
