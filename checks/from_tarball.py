#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Builds from the source tarball as a distribution's packager does, and is the package workflow's
reproducibility check done that way.

Unpacks nubrix-<version>.tar.gz from the package workflow's artefacts into an empty folder outside any git
work tree, runs the README's first set-up command and the package workflow's configure and build there, and
checks that its SHA256SUMS is byte for byte the one beside the tarball: the same artefacts, the source tarball
(made again from the tree's own files and stamp) and the source RPM among them. Every step in the unpacked
tree runs with no git program to be found (without_git). Prints how long each step took.
Of the package checks on the artefacts built here, which are the checked artefacts byte for byte, as the
comparison shows, it runs those whose verdict also rests on the tree they run in or on git's absence: the
source tarball against the unpacked tree's stamp (the checkout's run checks it against git), the checksums
against the files built here, and source_rpm_rebuild, whose RPM recipe configures, builds and runs the suite
from this tarball (%cmake, %cmake_build, %ctest). What it leaves to others:
- the other package checks, which would judge the same bytes again;
- artefacts_are_reproducible, the package workflow's own second build from this tarball, which CI leaves out
  for this one.

  from_tarball.py OUT_DIR   (OUT_DIR: the package workflow's build directory, build/package; needs what it
                            needs)
"""

from __future__ import annotations

import os
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check import Check  # noqa: E402

OWN_NAMESPACE = Path(__file__).resolve().parent.parent / "tests" / "own_namespace.sh"
TREE_CHECKS = 'ctest --preset package -R "^(source_tarball|sha256sums|source_rpm_rebuild)$"'
FAILURES = {
    "no_tarball": "{out}/SHA256SUMS names no source tarball",
    "inside_a_work_tree": "{work} is inside a git work tree; set TMPDIR to a directory outside one",
    "holds_git": "{tarball} holds a .git",
    "step_failed": "in the unpacked {tarball}: {command}",
    "differs": "the artefacts above differ between {out} and the build from {tarball}",
    "not_of_one_commit": "the artefacts in {out} are not known to be of one commit: packaging/amd64/source-state "
                         "says '{state}' (commit the changes, or run tools/check_package.sh, which builds a clean "
                         "clone)",
    "no_tree_checks": "the package workflow in the unpacked tree has no source_tarball, sha256sums and "
                      "source_rpm_rebuild checks",
}

# Mounts the empty file $1 over each git named after the command $2, then runs the command: in a mount
# namespace of its own, so that nothing outside it sees the covering.
COVER_GIT = 'not_git=$1 command=$2; shift 2; for git; do mount --bind "$not_git" "$git" || exit 1; done; ' \
            'exec bash -c "$command"'


def inside_a_work_tree(folder: str) -> bool:
    try:
        return subprocess.run(["git", "-C", folder, "rev-parse", "--show-toplevel"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0
    except OSError:  # no git to be found: no work tree either
        return False


def path_without_git(work: Path, path_dirs: list[str]) -> Path:
    """A folder of links to every program on PATH but git, the first of each name."""
    folder = work / "path"
    folder.mkdir()
    linked: set[str] = set()
    for directory in path_dirs:
        if not directory.startswith("/") or not os.path.isdir(directory):
            continue
        for name in sorted(os.listdir(directory)):
            program = os.path.join(directory, name)
            if name == "git" or name in linked or not os.path.isfile(program) or not os.access(program, os.X_OK):
                continue
            linked.add(name)
            (folder / name).symlink_to(program)
    return folder


def main() -> None:
    check = Check(FAILURES, "from_tarball.py OUT_DIR")
    (out_given,) = check.arguments(1)
    out = os.path.realpath(out_given)
    sums = check.output_of("cat", f"{out}/SHA256SUMS")
    tarballs = [fields[1] for fields in (line.split() for line in sums.splitlines())
                if len(fields) > 1 and re.fullmatch(r"nubrix-[^-]+\.tar\.gz", fields[1])]
    if not tarballs:
        check.fail("no_tarball", out=out)
        check.done("")
    tarball = tarballs[-1]
    with tempfile.TemporaryDirectory(prefix="nubrix-from-tarball.") as work_name:
        work = Path(work_name)
        if inside_a_work_tree(work_name):
            check.fail("inside_a_work_tree", work=work_name)
            check.done("")
        check.output_of("tar", "-xzf", f"{out}/{tarball}", "-C", work_name)
        tree = work / tarball.removesuffix(".tar.gz")
        if os.path.lexists(tree / ".git"):
            check.fail("holds_git", tarball=tarball)
            check.done("")

        # The steps in the unpacked tree run where no git can be found, as on a machine without it: their PATH
        # is a folder of links to every program on this PATH but git, and where root can have a mount namespace
        # of its own each git on PATH is covered there by an empty file that cannot be run (CMake's
        # find_program looks in /usr/bin whatever PATH says).
        path_dirs = os.environ.get("PATH", "").split(":")
        links = path_without_git(work, path_dirs)
        namespace = subprocess.run(["bash", str(OWN_NAMESPACE), "mount"], stdout=subprocess.PIPE, text=True)
        covered: list[str] = []
        in_namespace = os.getuid() == 0 and namespace.returncode == 0
        if in_namespace:
            # Every file of that name on PATH, whether or not it can be run now.
            covered = sorted({os.path.realpath(f"{d}/git") for d in path_dirs
                              if d.startswith("/") and os.path.exists(f"{d}/git")})
            (work / "not-git").touch(mode=0o644)
            print("git out of PATH, and covered in a mount namespace of its own: "
                  + (" ".join(covered) or "(none installed)"))
        else:
            why = namespace.stdout.strip() if os.getuid() == 0 else "not root"
            print(f"git out of PATH (not covered, so CMake could still find one: {why})")
        environment = dict(os.environ, PATH=str(links))

        def run(name: str, command: str) -> str:
            """Runs the bash COMMAND in the unpacked tree, without git; its output, shown if it fails."""
            start = time.monotonic()
            if in_namespace:
                argv = ["unshare", "--mount", "--propagation", "private", "bash", "-c", COVER_GIT, "bash",
                        str(work / "not-git"), command, *covered]
            else:
                argv = ["bash", "-c", command]
            try:
                done = subprocess.run(argv, cwd=tree, env=environment, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True, errors="replace")
                status, said = done.returncode, done.stdout
            except OSError as error:
                status, said = 127, f"{error}\n"
            (work / f"{name}.log").write_text(said)
            if status:
                print(said, end="")
                check.fail("step_failed", tarball=tarball, command=command)
                check.done("")
            print(f"from {tarball}, with no git: {command} ({int(time.monotonic() - start)} s)")
            return said

        said = run("release", "cmake --workflow --preset release && ./build/release/nubrix -l README.md")
        print(said.splitlines()[-1] if said.splitlines() else "")
        run("package", "cmake --preset package && cmake --build --preset package")
        built = tree / "build" / "package" / "SHA256SUMS"
        if not built.is_file() or built.read_bytes() != Path(out, "SHA256SUMS").read_bytes():
            subprocess.run(["diff", f"{out}/SHA256SUMS", str(built)])
            check.fail("differs", out=out, tarball=tarball)
            check.done("")
        print(f"the build from {tarball} made the same {len(sums.splitlines())} artefacts as {out} (SHA256SUMS)")
        # and they are of one commit, as the tarball is: a tree with changes to its commit's files gives
        # artefacts that differ from the tarball's in what the changes touch, which may be nothing packed.
        try:
            state = Path(out, "packaging", "amd64", "source-state").read_text().rstrip("\n")
            first = state.split("\n")[0]
        except OSError:
            state = first = "- - unknown"
        # pack.sh writes one line: its first is what is judged, and what the failure quotes, on one line.
        fields = first.split(maxsplit=2)
        if len(fields) < 3 or fields[2] != "clean":
            check.fail("not_of_one_commit", out=out, state=first)
            check.done("")
        said = run("checks", TREE_CHECKS)
        lines = said.splitlines()
        shown = next((lines[i:] for i, line in enumerate(lines) if line.startswith("Test project")), [])
        shown = [line for line in shown if re.search(r"Test +#|tests passed", line)]
        if "100% tests passed, 0 tests failed out of 3" not in lines:
            print("\n".join(shown))
            check.fail("no_tree_checks")
            check.done("")
    check.done("\n".join(shown))


if __name__ == "__main__":
    main()
