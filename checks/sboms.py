#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Each static tarball's SPDX SBOM (packaging/sbom.sh): its document fields, the packing time, the tarball's
name and sum, and the C library and libgcc it links statically, at the versions of the Debian packages the
build used.

  sboms.py MANIFEST OUT SOURCE VERSION

A package the build used is one it fetched into the tarball's sub-build (a cross build's musl-dev, a .deb
under debs/ there), or else the one installed on this machine.
"""

from __future__ import annotations

import hashlib
import json
import re
import subprocess
import sys
import time
from pathlib import Path
from typing import Any

sys.path.insert(0, str(Path(__file__).resolve().parent))
from artefacts import Artefacts, debian_arch  # noqa: E402
from check import Check  # noqa: E402

FAILURES = {
    "missing": "{sbom} is missing",
    "not_spdx_json": "{sbom}: not SPDX JSON: {error}",
    "another_spdx_version": "{sbom}: spdxVersion is '{got}', not SPDX-2.3",
    "another_data_licence": "{sbom}: dataLicense is '{got}', not CC0-1.0",
    "another_document_id": "{sbom}: the document's SPDXID is '{got}', not SPDXRef-DOCUMENT",
    "not_created_at_the_packing_time": "{sbom}: created at '{got}', not at the packing time {created}",
    "another_namespace": "{sbom}: its documentNamespace is '{got}', not the tarball's name and sum",
    "describes_another_name": "{sbom}: describes the package '{got}', not nubrix",
    "describes_another_version": "{sbom}: describes version '{got}', not {version}",
    "describes_another_file": "{sbom}: describes the file '{got}', not {file}",
    "another_tarball_sum": "{sbom}: gives the tarball the SHA-256 '{got}', not its own {sum}",
    "links_another_set": "{sbom}: the executable statically links '{names}', not a C library (musl or glibc) and "
                         "libgcc",
    "not_a_debian_package_url": "{sbom}: {name}'s package URL '{purl}' is not "
                                "pkg:deb/debian/PACKAGE@VERSION?arch=ARCHITECTURE",
    "package_not_used": "{sbom}: {name}: {package}:{arch} is neither installed here nor fetched by the build",
    "another_version": "{sbom}: {name}'s versionInfo is '{got}', not that of {package}:{arch}, which the build "
                       "used: {used}",
    "package_url_of_another_version": "{sbom}: {name}'s package URL names version '{got}', not that of "
                                      "{package}:{arch}, which the build used: {used}",
    "package_without_the_archive": "{sbom}: {name}: {package}:{arch} holds no {archive}",
    "another_source_package": "{sbom}: {name}: {package} is built from the source package {source}, not {name}",
    "c_library_of_another_architecture": "{sbom}: {name}: {package} is for {arch}, not for the tarball's "
                                         "{tarball_arch}",
    "no_tarball": "the manifest lists no static tarball, and so no SBOM",
}

PACKAGE_URL = re.compile(r"pkg:deb/debian/([a-z0-9][a-z0-9+.-]*)@([^?@]+)\?arch=([a-z0-9]+)")


def text(value: object) -> str:
    return value if isinstance(value, str) else ""


def fields_of(doc: dict[str, Any]) -> tuple[dict[str, str], list[tuple[str, str, str]]]:
    """The fields of the SPDX document DOC that the check compares: the document's own, those of the package it
    DESCRIBES (one, or none), and (name, version, package URL) of each package that one STATIC_LINKs, "-" for
    what is not there (or, for the URL, not there once)."""
    packages = {p.get("SPDXID"): p for p in doc.get("packages", []) if isinstance(p, dict)}
    relations = [r for r in doc.get("relationships", []) if isinstance(r, dict)]
    fields = {key: text(doc.get(key)) for key in ("spdxVersion", "dataLicense", "SPDXID", "documentNamespace")}
    fields["created"] = text((doc.get("creationInfo") or {}).get("created"))
    described = [r.get("relatedSpdxElement") for r in relations
                 if r.get("spdxElementId") == doc.get("SPDXID") and r.get("relationshipType") == "DESCRIBES"]
    top = packages.get(described[0], {}) if len(described) == 1 else {}
    for key in ("name", "versionInfo", "packageFileName"):
        fields["described " + key] = text(top.get(key))
    fields["described SHA256"] = " ".join(text(c.get("checksumValue")) for c in top.get("checksums", [])
                                          if c.get("algorithm") == "SHA256")
    links = []
    for r in relations:
        if r.get("spdxElementId") == top.get("SPDXID") and r.get("relationshipType") == "STATIC_LINK":
            linked = packages.get(r.get("relatedSpdxElement"), {})
            purls = [e.get("referenceLocator") for e in linked.get("externalRefs", [])
                     if e.get("referenceType") == "purl"]
            links.append((text(linked.get("name")) or "-", text(linked.get("versionInfo")) or "-",
                          text(purls[0]) if len(purls) == 1 else "-"))
    return fields, links


class Used:
    """The Debian packages the build used, for the tarball of one architecture."""

    def __init__(self, check: Check, artefacts: Artefacts, arch: str):
        self.check = check
        self.debs = sorted((str(path) for path in (artefacts.manifest.parent / debian_arch(arch)).rglob("*.deb")
                            if "/debs/" in str(path)), key=lambda name: name.encode())

    def package(self, package: str, arch: str) -> tuple[str, str, list[str]] | None:
        """(version, source package, files) of PACKAGE:ARCH, fetched or installed; None where the build had none."""
        for deb in self.debs:
            control = self.check.output_of("dpkg-deb", "-f", deb, "Package", "Architecture")
            if control.split("\n") != [f"Package: {package}", f"Architecture: {arch}", ""]:
                continue
            # Its members as tar lists them (./usr/lib/...): each archive is found by the end of its path.
            files = [line.split()[5] for line in self.check.output_of("dpkg-deb", "-c", deb).splitlines()
                     if len(line.split()) > 5]
            version = self.check.output_of("dpkg-deb", "-f", deb, "Version").strip()
            source = self.check.output_of("dpkg-deb", "-f", deb, "Source").split()
            return version, source[0] if source else package, files
        status = self.check.output_of("dpkg-query", "-W", "-f", "${db:Status-Status}\n", f"{package}:{arch}",
                                      may_fail=True)
        if "installed" not in status.splitlines():
            return None
        files = self.check.output_of("dpkg-query", "-L", f"{package}:{arch}").splitlines()
        version, source = self.check.output_of("dpkg-query", "-W", "-f", "${Version} ${source:Package}",
                                               f"{package}:{arch}").split(" ", 1)
        return version, source, files


def sum_of(path: Path) -> str:
    """The file's SHA-256; "" where it is missing (which the static tarballs' check reports)."""
    try:
        return hashlib.sha256(path.read_bytes()).hexdigest()
    except OSError:
        return ""


def check_sbom(check: Check, artefacts: Artefacts, arch: str, file: str, created: str) -> None:
    sbom = file.removesuffix(".tar.gz") + ".spdx.json"
    path = artefacts.out / sbom
    if not path.is_file():
        check.fail("missing", sbom=sbom)
        return
    try:
        doc = json.loads(path.read_text(encoding="utf-8"))
        if not isinstance(doc, dict):
            raise ValueError("not an object")
    except ValueError as error:
        check.fail("not_spdx_json", sbom=sbom, error=error)
        return
    fields, links = fields_of(doc)
    for key, failure, expected in (("spdxVersion", "another_spdx_version", "SPDX-2.3"),
                                   ("dataLicense", "another_data_licence", "CC0-1.0"),
                                   ("SPDXID", "another_document_id", "SPDXRef-DOCUMENT")):
        if fields[key] != expected:
            check.fail(failure, sbom=sbom, got=fields[key])
    if fields["created"] != created:
        check.fail("not_created_at_the_packing_time", sbom=sbom, got=fields["created"], created=created)
    tarball_sum = sum_of(artefacts.out / file)
    if fields["documentNamespace"] != f"https://nubrix.invalid/spdx/{file}-{tarball_sum}":
        check.fail("another_namespace", sbom=sbom, got=fields["documentNamespace"])
    if fields["described name"] != "nubrix":
        check.fail("describes_another_name", sbom=sbom, got=fields["described name"])
    if fields["described versionInfo"] != artefacts.version:
        check.fail("describes_another_version", sbom=sbom, got=fields["described versionInfo"],
                   version=artefacts.version)
    if fields["described packageFileName"] != file:
        check.fail("describes_another_file", sbom=sbom, got=fields["described packageFileName"], file=file)
    if fields["described SHA256"] != tarball_sum:
        check.fail("another_tarball_sum", sbom=sbom, got=fields["described SHA256"], sum=tarball_sum)
    names = " ".join(sorted((name for name, _, _ in links), key=lambda name: name.encode()))
    if names not in ("libgcc musl", "glibc libgcc"):
        check.fail("links_another_set", sbom=sbom, names=names)
    used = Used(check, artefacts, arch)
    for name, linked_version, purl in links:
        url = PACKAGE_URL.fullmatch(purl)
        if not url:
            check.fail("not_a_debian_package_url", sbom=sbom, name=name, purl=purl)
            continue
        package, package_version, package_arch = url.group(1), url.group(2).replace("%3A", ":"), url.group(3)
        found = used.package(package, package_arch)
        if found is None:
            check.fail("package_not_used", sbom=sbom, name=name, package=package, arch=package_arch)
            continue
        have, source, files = found
        where = {"sbom": sbom, "name": name, "package": package, "arch": package_arch}
        if linked_version != have:
            check.fail("another_version", **where, got=linked_version, used=have)
        if package_version != have:
            check.fail("package_url_of_another_version", **where, got=package_version, used=have)
        archive = "libgcc.a" if name == "libgcc" else "libc.a"
        if not any(line.endswith("/" + archive) for line in files):
            check.fail("package_without_the_archive", **where, archive=archive)
        if name != "libgcc":
            if source != name:
                check.fail("another_source_package", sbom=sbom, name=name, package=package, source=source)
            if package_arch != debian_arch(arch):
                check.fail("c_library_of_another_architecture", sbom=sbom, name=name, package=package,
                           arch=package_arch, tarball_arch=debian_arch(arch))
    print(f"{sbom}: {','.join(f'{name} {version}' for name, version, _ in links)} statically linked in {file}, "
          f"{tarball_sum}", flush=True)


def main() -> None:
    check = Check(FAILURES, "sboms.py MANIFEST OUT SOURCE VERSION")
    manifest, out, source, version = check.arguments(4)
    artefacts = Artefacts(check, manifest, out, source, version)
    epoch = artefacts.packed_epoch()
    # Where the sub-builds disagree, or none says, there is no one packing time for an SBOM to have.
    created = (time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(epoch))) if epoch.isdigit()
               else f"one time, not '{epoch}'")
    tarballs = artefacts.rows("tar")
    for arch, _, file in tarballs:
        check_sbom(check, artefacts, arch, file, created)
    if not tarballs:
        check.fail("no_tarball")
    check.done(f"{len(tarballs)} SBOMs, each of the tarball it names and of the packages the build linked")


if __name__ == "__main__":
    main()
