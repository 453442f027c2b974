#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The release's source tarball, nubrix-VERSION.tar.gz, judged against the project it was made from:

  source_tarball.py MANIFEST OUT SOURCE VERSION

It holds exactly the files of SOURCE's commit (packaging/source.sh state), with the commit's bytes and modes,
and its stamp, nubrix-VERSION/source-stamp, naming that commit and its time; its members, with their
directories, are in name order, owned by 0/0 with no owner's or group's name, and of the commit's time; gzip
stored no name and no time. SOURCE is a git checkout, or a tree unpacked from an earlier source tarball: then
the files are compared with that tree's, and with the sums its stamp recorded of the commit.
"""

from __future__ import annotations

import collections
import hashlib
import os
import re
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from artefacts import PACKED_GZIP_FAILURES, Artefacts, tree_order  # noqa: E402
from check import Check  # noqa: E402

FAILURES = {
    "no_source_tree": "{source} is neither a git checkout nor an unpacked source tarball",
    "missing": "{file} is missing",
    "no_stamp": "{file}: holds no {top}/source-stamp",
    "stamp_of_another_commit": "{file}: its stamp says '{found}', not commit {commit}",
    "stamp_of_another_time": "{file}: its stamp says '{found}', not the commit's time {time}",
    "not_the_commits_files": "{file}: its files are not the commit's: it lacks {lacks} and has {extra}besides",
    "not_the_commits_link": "{file}: {path} is not the commit's link",
    "not_the_commits_bytes": "{file}: {path} does not hold the commit's bytes",
    "stamp_not_the_trees": "{file}: its stamp is not {stamp}",
    "not_the_trees_file": "{file}: {path} is not {source_path}",
    "not_the_stamps_sums": "{file}: files differ from the stamp's sums: {differ}",
    "not_in_name_order": "{file}: members are not in name order: {names}",
    "not_the_members": "{file}: its members lack {lacks} and have {extra}besides (the commit's files, their "
                       "directories, the stamp)",
    "owner_names": "{file}: members carry the owner and group names {names}",
    "owned": "{file}: {entry} is owned by {owner}, not 0/0",
    "another_time": "{file}: {entry} has the time {stamp}, not the commit's, {time}",
    "another_mode": "{file}: {entry} has mode {mode}, not {expected}",
    "none_listed": "the manifest lists no source tarball",
} | PACKED_GZIP_FAILURES
# How tar lists a member of each of git's modes of a file.
TAR_MODES = {"100755": "-rwxr-xr-x", "100644": "-rw-r--r--", "120000": "lrwxrwxrwx"}
STAMP_FILE = re.compile(r"(100644|100755|120000) ([0-9a-f]+) (.*)")
STAMP_SUM = re.compile(r"(100644|100755) ([0-9a-f]{64}) (.*)")


def spaced(names: list[str]) -> str:
    """Names as the listings of the failures give them: each followed by a blank."""
    return "".join(f"{name} " for name in names)


def sha256(path: Path) -> str | None:
    """PATH's SHA-256, or None where it cannot be read."""
    try:
        data = path.read_bytes()
    except OSError:
        return None
    return hashlib.sha256(data).hexdigest()


def walked(tree: Path) -> list[str]:
    """Every path under TREE that is not a directory (a link to one is a link), relative to it."""
    found = []
    for folder, folders, names in os.walk(tree):
        for name in names + [name for name in folders if os.path.islink(os.path.join(folder, name))]:
            found.append(os.path.relpath(os.path.join(folder, name), tree))
    return found


def commit_files(check: Check, source: Path, commit: str, from_git: bool) -> dict[str, str]:
    """The commit's files, by path, each with its git mode: git's own list, or in a tree unpacked from an earlier
    tarball, its stamp's, whose bytes are the tree's (the tarball is refused where they are not)."""
    if from_git:
        listing = check.output_of("git", "-C", str(source), "ls-tree", "-r", "-z", "--format=%(path)\t%(objectmode)",
                                  commit)
        pairs = [entry.split("\t", 1) for entry in listing.split("\0") if entry]
    else:
        stamp = (source / "source-stamp").read_text(encoding="utf-8", errors="surrogateescape")
        pairs = [[found.group(3), found.group(1)] for found in map(STAMP_FILE.fullmatch, stamp.splitlines()) if found]
    return dict(sorted(((path, mode) for path, mode in pairs), key=lambda pair: f"{pair[0]}\t{pair[1]}".encode()))


def git_bytes(check: Check, artefacts: Artefacts, file: str, tree: Path, commit: str) -> None:
    """Each of the commit's files in TREE holds the commit's bytes, and each link the commit's target: links one
    by one, the files' objects all at once (git hash-object --stdin-paths), in ls-tree's order."""
    source = str(artefacts.source)
    listing = check.output_of("git", "-C", source, "ls-tree", "-r", "-z",
                              "--format=%(objectmode) %(objecttype) %(objectname)\t%(path)", commit)
    objects = []
    for entry in filter(None, listing.split("\0")):
        meta, path = entry.split("\t", 1)
        mode, _, wanted = meta.split(" ")
        if mode != "120000":
            objects.append((wanted, path))
            continue
        try:
            target = os.readlink(tree / path).encode("utf-8", "surrogateescape")
        except OSError:
            target = b""
        hashed = subprocess.run(["git", "-C", source, "hash-object", "--stdin"], input=target,
                                capture_output=True).stdout.decode().strip()
        if hashed != wanted:
            check.fail("not_the_commits_link", file=file, path=path)
    # (a path the tarball has no regular file for is hashed as nothing)
    present = [path for _, path in objects if (tree / path).is_file() and not (tree / path).is_symlink()]
    hashed = subprocess.run(["git", "-C", source, "hash-object", "--no-filters", "--stdin-paths"],
                            input="".join(f"{tree / path}\n" for path in present), capture_output=True,
                            text=True).stdout.split()
    got = dict(zip(present, hashed))
    for wanted, path in objects:
        if got.get(path) != wanted:
            check.fail("not_the_commits_bytes", file=file, path=path)


def tree_bytes(check: Check, artefacts: Artefacts, file: str, tree: Path, names: list[str]) -> None:
    """Each of the commit's files in TREE holds the bytes of the unpacked SOURCE's, and those its stamp
    recorded of the commit, not merely the tree's of now."""
    source = artefacts.source
    stamp = tree / "source-stamp"
    if stamp.read_bytes() != (source / "source-stamp").read_bytes():
        check.fail("stamp_not_the_trees", file=file, stamp=source / "source-stamp")
    for path in names:
        here, there = sha256(tree / path), sha256(source / path)
        if here is None or here != there:
            check.fail("not_the_trees_file", file=file, path=path, source_path=source / path)
    differ = []
    sums = [found for found in map(STAMP_SUM.fullmatch, stamp.read_text(encoding="utf-8",
                                                                        errors="surrogateescape").splitlines())
            if found]
    for found in sums:
        got = sha256(tree / found.group(3))
        if got != found.group(2):
            differ.append(f"{found.group(3)}: FAILED" + (" open or read" if got is None else ""))
    if differ or not sums:
        check.fail("not_the_stamps_sums", file=file, differ=spaced(differ))


def members(check: Check, file: str, tarball: Path, top: str, files: dict[str, str], commit_time: str) -> None:
    """The tarball's members: in name order, exactly the commit's files, their directories and the stamp, owned
    by 0/0 and by no name, of the commit's time and git's modes."""
    names = check.output_of("tar", "-tzf", str(tarball)).splitlines()
    if names != tree_order(names):
        check.fail("not_in_name_order", file=file, names=spaced(names))
    expected = {f"{top}/source-stamp"}
    for path in files:
        expected.add(f"{top}/{path}")
        parts = path.split("/")
        expected.update(f"{top}/" + "".join(f"{part}/" for part in parts[:depth]) for depth in range(len(parts)))
    listed = collections.Counter(names)
    if listed != collections.Counter(expected):
        check.fail("not_the_members", file=file, lacks=spaced(sorted(expected - set(listed), key=str.encode)),
                   extra=spaced(sorted((listed - collections.Counter(expected)).elements(), key=str.encode)))
    # Listed without --numeric-owner, members show the owner's and group's names where they were stored.
    stored = {line.split()[1] for line in check.output_of("tar", "-tvzf", str(tarball)).splitlines()
              if line.split()[1:2] != ["0/0"]}
    if stored:
        check.fail("owner_names", file=file, names=spaced(sorted(stored)))
    commit_stamp = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(int(commit_time)))
    listing = check.output_of("tar", "--numeric-owner", "--full-time", "-tvzf", str(tarball))
    for line in listing.splitlines():
        mode, owner, _, day, clock, entry = line.split(maxsplit=5)
        entry = entry.split(" -> ", 1)[0]
        if owner != "0/0":
            check.fail("owned", file=file, entry=entry, owner=owner)
        if f"{day} {clock}" != commit_stamp:
            check.fail("another_time", file=file, entry=entry, stamp=f"{day} {clock}", time=commit_time)
        if entry.endswith("/"):
            expected_mode = "drwxr-xr-x"
        elif entry == f"{top}/source-stamp":
            expected_mode = "-rw-r--r--"
        else:
            git_mode = files.get(entry.removeprefix(f"{top}/"), "")
            expected_mode = TAR_MODES.get(git_mode, f"mode {git_mode}")
        if mode != expected_mode:
            check.fail("another_mode", file=file, entry=entry, mode=mode, expected=expected_mode)


def main() -> None:
    check = Check(FAILURES, "source_tarball.py MANIFEST OUT SOURCE VERSION")
    manifest, out, source, version = check.arguments(4)
    os.environ["TZ"] = "UTC"
    artefacts = Artefacts(check, manifest, out, source, version)
    state = subprocess.run(["bash", str(Path(__file__).resolve().parent.parent / "packaging" / "source.sh"), "state",
                            source], stdout=subprocess.PIPE, text=True)
    # Its status says whether it could tell; where it could, it printed the four fields.
    if state.returncode:
        check.fail("no_source_tree", source=source)
        check.done("")
    commit_time, commit, _, origin = state.stdout.split()
    files = commit_files(check, artefacts.source, commit, origin == "git")
    top = f"nubrix-{version}"
    rows = artefacts.rows("source")
    summaries = []
    for _, _, file in rows:
        tarball = artefacts.out / file
        if not tarball.is_file():
            check.fail("missing", file=file)
            continue
        artefacts.packed_gzip(file)
        unpacked = artefacts.work / "source"
        unpacked.mkdir(exist_ok=True)
        check.output_of("tar", "-xzf", str(tarball), "-C", str(unpacked))
        tree = unpacked / top
        stamp = tree / "source-stamp"
        if not stamp.is_file():
            check.fail("no_stamp", file=file, top=top)
            continue
        lines = stamp.read_text(encoding="utf-8", errors="surrogateescape").splitlines()
        if f"commit {commit}" not in lines:
            check.fail("stamp_of_another_commit", file=file, commit=commit,
                       found=" ".join(line for line in lines if line.startswith("commit")))
        if f"time {commit_time}" not in lines:
            check.fail("stamp_of_another_time", file=file, time=commit_time,
                       found=" ".join(line for line in lines if line.startswith("time")))

        # Exactly the commit's files with the commit's bytes, and the stamp; with their directories, nothing else.
        found = sorted((path for path in walked(tree) if path != "source-stamp"), key=str.encode)
        names = list(files)
        if names != found:
            check.fail("not_the_commits_files", file=file, lacks=spaced(sorted(set(names) - set(found), key=str.encode)),
                       extra=spaced(sorted(set(found) - set(names), key=str.encode)))
        if origin == "git":
            git_bytes(check, artefacts, file, tree, commit)
        else:
            tree_bytes(check, artefacts, file, tree, names)
        members(check, file, tarball, top, files, commit_time)
        summaries.append(f"{file}: the {len(found)} files of commit {commit} and its stamp, time {commit_time}")
    if not rows:
        check.fail("none_listed")
    check.done("\n".join(summaries))


if __name__ == "__main__":
    main()
