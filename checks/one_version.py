#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""One version, the project's, everywhere a release names one.

 - the sources that carry it take it from project(VERSION): the man page's footer, the changelog's first
   entry, and each RPM recipe's Version and its changelog's first entry; NEWS, written by hand, has this
   version's entry first;
 - every artefact the manifest lists has the version in its name, and is there;
 - a .deb's Version field, its changelog's first entry and its man page's footer; an RPM's and the source
   RPM's Version-Release (VERSION-1) and their changelogs' first entries, and the RPM's man page's footer;
   the source tarball's CMakeLists.txt; a static tarball's man page's footer: each this version, and each
   file named .gz a gzip file.

  one_version.py MANIFEST OUT SOURCE VERSION
"""

from __future__ import annotations

import gzip
import re
import sys
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from artefacts import GZIP_FAILURES, Artefacts, man_version  # noqa: E402
from check import Check  # noqa: E402

FAILURES = {
    "man_page_source": "doc/nubrix.1: the footer does not take the version from project(VERSION): {line}",
    "changelog_source": "doc/changelog.in: the first entry does not take the version from project(VERSION): {line}",
    "news": "NEWS: the newest entry is of version '{got}', not {version}",
    "recipe_version": "{recipe}: Version does not come from project(VERSION)",
    "recipe_changelog": "{recipe}: the changelog's first entry does not take the version from project(VERSION)",
    "name_lacks_the_version": "{file}: the name lacks the version {version}",
    "missing": "{file} is missing",
    "deb_version": "{file}: Version is {got}",
    "version_release": "{file}: Version-Release is {got}",
    "changelog_version": "{file}: the changelog's first entry is of version '{got}'",
    "man_page_version": "{file}: the man page's footer says version '{got}'",
    "source_version": "{file}: nubrix-{version}/CMakeLists.txt says version '{got}'",
} | GZIP_FAILURES

MAN_PAGE = "usr/share/man/man1/nubrix.1.gz"


def text_of(path: Path) -> str:
    """A source's text; none where it cannot be read."""
    try:
        return path.read_text(encoding="utf-8", errors="replace")
    except OSError:
        return ""


def has_line(pattern: str, text: str) -> bool:
    return re.search(pattern, text, re.MULTILINE) is not None


def check_sources(check: Check, source: Path, version: str) -> None:
    """The version is written in one place, project(VERSION); the sources that carry it take it from there."""
    page = text_of(source / "doc/nubrix.1")
    if not has_line(r'^\.TH NUBRIX 1 [^ \n]* "nubrix @PROJECT_VERSION@"', page):
        check.fail("man_page_source", line=" ".join(re.findall(r"^\.TH.*$", page, re.MULTILINE)))
    changelog = text_of(source / "doc/changelog.in")
    if not has_line(r"^nubrix \(@PROJECT_VERSION@\) ", changelog):
        check.fail("changelog_source", line=changelog.split("\n", 1)[0])
    # NEWS is written by hand: its newest entry, the first, must be this version's before it is released.
    news = re.search(r"^nubrix ([0-9][^ \n]*)$", text_of(source / "NEWS"), re.MULTILINE)
    got = news.group(1) if news else ""
    if got != version:
        check.fail("news", got=got, version=version)
    for recipe in ("packaging/nubrix.rpm.in", "packaging/nubrix-source.rpm.in"):
        text = text_of(source / recipe)
        if not has_line(r"^Version: *@PROJECT_VERSION@$", text):
            check.fail("recipe_version", recipe=recipe)
        if not has_line(r"^\* .* - @PROJECT_VERSION@-1$", text):
            check.fail("recipe_changelog", recipe=recipe)


def first_changelog_version(check: Check, rpm: Path) -> str:
    """The VERSION-RELEASE its changelog's first line ends with."""
    first = check.output_of("rpm", "-qp", "--changelog", str(rpm)).split("\n", 1)[0]
    found = re.fullmatch(r".* - ([^ ]*)", first)
    return found.group(1) if found else ""


def check_rpm_fields(check: Check, file: str, rpm: Path, version: str) -> None:
    got = check.output_of("rpm", "-qp", "--qf", "%{VERSION}-%{RELEASE}", str(rpm))
    if got != f"{version}-1":
        check.fail("version_release", file=file, got=got)
    got = first_changelog_version(check, rpm)
    if got != f"{version}-1":
        check.fail("changelog_version", file=file, got=got)


def check_artefact(check: Check, artefacts: Artefacts, kind: str, arch: str, file: str) -> None:
    version, path = artefacts.version, artefacts.out / file
    if version not in file:
        check.fail("name_lacks_the_version", file=file, version=version)
    if not path.is_file():
        check.fail("missing", file=file)
        return
    root = artefacts.work / f"version-{kind}-{arch}"
    root.mkdir(parents=True, exist_ok=True)
    if kind == "deb":
        check.output_of("dpkg-deb", "-x", str(path), str(root))
        got = check.output_of("dpkg-deb", "-f", str(path), "Version").rstrip("\n")
        if got != version:
            check.fail("deb_version", file=file, got=got)
        changelog = root / "usr/share/doc/nubrix/changelog.gz"
        artefacts.gzip_file(file, changelog)
        artefacts.gzip_file(file, root / MAN_PAGE)
        try:
            first = gzip.decompress(changelog.read_bytes()).decode("utf-8", "replace").split("\n", 1)[0]
        except (OSError, EOFError, zlib.error):
            first = ""
        found = re.match(r"nubrix \(([^)]*)\)", first)
        got = found.group(1) if found else ""
        if got != version:
            check.fail("changelog_version", file=file, got=got)
        got = man_version(root / MAN_PAGE)
        if got != version:
            check.fail("man_page_version", file=file, got=got)
    elif kind == "rpm":
        artefacts.unpack_rpm(path, root)
        artefacts.gzip_file(file, root / MAN_PAGE)
        check_rpm_fields(check, file, path, version)
        got = man_version(root / MAN_PAGE)
        if got != version:
            check.fail("man_page_version", file=file, got=got)
    elif kind == "source":
        check.output_of("tar", "-xzf", str(path), "-C", str(root))
        lists = text_of(root / f"nubrix-{version}" / "CMakeLists.txt")
        got = "\n".join(re.findall(r"^project\(nubrix VERSION ([^ \n]*) .*$", lists, re.MULTILINE))
        if got != version:
            check.fail("source_version", file=file, version=version, got=got)
    elif kind == "srpm":
        check_rpm_fields(check, file, path, version)
    elif kind == "tar":
        check.output_of("tar", "-xzf", str(path), "-C", str(root))
        page = root / f"nubrix-{version}-{arch}-linux" / "share/man/man1/nubrix.1.gz"
        artefacts.gzip_file(file, page)
        got = man_version(page)
        if got != version:
            check.fail("man_page_version", file=file, got=got)


def main() -> None:
    check = Check(FAILURES, "one_version.py MANIFEST OUT SOURCE VERSION")
    artefacts = Artefacts(check, *check.arguments(4))
    check_sources(check, artefacts.source, artefacts.version)
    lines = artefacts.manifest.read_text(encoding="utf-8").splitlines()
    for line in lines:
        kind, arch, _, file = (line.split(None, 3) + [""] * 4)[:4]
        check_artefact(check, artefacts, kind, arch, file)
    check.done(f"version {artefacts.version} in {len(lines)} artefacts' names, fields, man pages and changelogs")


if __name__ == "__main__":
    main()
