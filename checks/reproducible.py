#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every release artefact, built again from the source tarball, is byte for byte the same.

The tarball is unpacked in a folder of another name and depth with no git and built there with the package
preset; its SHA256SUMS must be the one beside the artefacts. So the artefacts of the tarball are those of the
source they were first built from (a git checkout, or an unpacked tarball), the source tarball and the source
RPM among them: the unpacked tree makes its tarball again from its own files and stamp. If they were packed
with the commit's time, the second build is left to find that time itself, from the tarball's stamp; if with
a SOURCE_DATE_EPOCH of someone's choosing, it gets the same.

  reproducible.py SOURCE_DIR OUT_DIR SOURCE_STATE MAINTAINER SOURCE_TARBALL
    SOURCE_STATE: the file packaging/pack.sh wrote: "EPOCH COMMIT clean|modified|unknown"
"""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check import Check  # noqa: E402

SOURCE_SH = Path(__file__).resolve().parent.parent / "packaging" / "source.sh"
FAILURES = {
    "not_of_one_commit": "the artefacts were built from a tree whose files differ from commit {commit} (or of no "
                         "known commit), so they are not of one commit; commit the changes, or run "
                         "tools/check_package.sh, which builds a clean clone; in an unpacked source tarball, "
                         "unpack it afresh",
    "no_source_tree": "{source} is no longer a source tree",
    "source_moved_on": "the artefacts are of {commit}, but the source is now of {now}: build again",
    "tarball_holds_git": "the source tarball holds a .git",
    "tarball_holds_no_tree": "{tarball} holds no source tree",
    "tarball_of_another_tree": "{tarball} unpacks to a tree of {found}, not of {commit}, clean",
    "second_build_failed": "the second build failed",
    "compared_with_itself": "the second build's SHA256SUMS is the first's ({out}): that compares the artefacts "
                            "with themselves",
    "differs": "the artefacts above differ between {out} and {second} ({environment})",
}


def state_of(tree: Path | str) -> list[str] | None:
    """source.sh's answer for a tree: TIME COMMIT clean|modified FROM, or None for no source tree."""
    run = subprocess.run(["bash", str(SOURCE_SH), "state", str(tree)], capture_output=True, text=True)
    return run.stdout.split() if run.returncode == 0 else None


def main() -> None:
    check = Check(FAILURES, "reproducible.py SOURCE_DIR OUT_DIR SOURCE_STATE MAINTAINER SOURCE_TARBALL")
    source, out, state_file, maintainer, tarball = check.arguments(5)
    epoch, commit, state = Path(state_file).read_text().split()
    if state != "clean":
        check.fail("not_of_one_commit", commit=commit)
        subprocess.run(["git", "-C", source, "status", "--short", "--untracked-files=no"], stderr=subprocess.DEVNULL)
        check.done("")
    current = state_of(source)
    if current is None:
        check.fail("no_source_tree", source=source)
        check.done("")
    commit_time, now = current[0], current[1]
    if now != commit:
        check.fail("source_moved_on", commit=commit, now=now)
        check.done("")

    with tempfile.TemporaryDirectory(prefix="nubrix-reproducible.") as work:
        second_source = Path(work) / "elsewhere" / "second" / f"nubrix-{commit}"
        second_source.mkdir(parents=True)
        check.output_of("tar", "-xzf", tarball, "-C", str(second_source), "--strip-components=1")
        if (second_source / ".git").exists():
            check.fail("tarball_holds_git")
            check.done("")
        unpacked = state_of(second_source)
        if unpacked is None:
            check.fail("tarball_holds_no_tree", tarball=tarball)
            check.done("")
        _, tarball_commit, tarball_state, origin = unpacked
        if (tarball_commit, tarball_state, origin) != (commit, "clean", "stamp"):
            check.fail("tarball_of_another_tree", tarball=tarball, commit=commit,
                       found=f"{tarball_commit}, {tarball_state} ({origin})")
            check.done("")
        environment = dict(os.environ)
        environment.pop("SOURCE_DATE_EPOCH", None)
        given = epoch != commit_time
        if given:
            environment["SOURCE_DATE_EPOCH"] = epoch
        told = f"SOURCE_DATE_EPOCH={epoch}" if given else "-u SOURCE_DATE_EPOCH"
        for step in (["cmake", "--preset", "package", f"-DNUBRIX_PACKAGE_MAINTAINER={maintainer}"],
                     ["cmake", "--build", "--preset", "package"]):
            run = subprocess.run(step, cwd=second_source, env=environment, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, errors="replace")
            if run.returncode:
                print(run.stdout, end="")
                check.fail("second_build_failed")
                check.done("")
        second = second_source / "build" / "package"
        first_sums, second_sums = Path(out) / "SHA256SUMS", second / "SHA256SUMS"
        # A second build that wrote its artefacts where the first did would compare them with themselves.
        if second_sums.exists() and os.path.samefile(first_sums, second_sums):
            check.fail("compared_with_itself", out=out)
            check.done("")
        if not second_sums.is_file() or first_sums.read_bytes() != second_sums.read_bytes():
            subprocess.run(["diff", str(first_sums), str(second_sums)])
            check.fail("differs", out=out, second=second, environment=f"env {told}")
            check.done("")
        how = "(given)" if given else "(the commit's time, found by each build)"
        summary = (f"reproducible: the SHA256SUMS of a second build from the source tarball, in {second}, is the "
                   f"same, SOURCE_DATE_EPOCH={epoch} {how}\n{first_sums.read_text()}")
    check.done(summary.rstrip("\n"))


if __name__ == "__main__":
    main()
