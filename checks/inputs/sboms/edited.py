# SPDX-License-Identifier: MIT
"""An SBOM changed by a Python statement, and SHA256SUMS beside it written again, as a pack that went wrong
would: the statement reads and changes the document as doc; top, libc and libgcc are its packages of the
tarball, the C library and libgcc, installed(PACKAGE) the version of PACKAGE installed here, and
package_url(PACKAGE_OF_THE_SBOM, PACKAGE, VERSION) gives one of them the URL of the Debian package of that
name and version for amd64, and linked_musl(VERSION) says the C library is musl-dev's of VERSION (as URLs
spell a version, ':' as %3A).

  edited.py SBOM STATEMENT
"""

import hashlib
import json
import subprocess
import sys
from pathlib import Path


def installed(package: str) -> str:
    return subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package], capture_output=True, text=True,
                          check=True).stdout


def package_url(linked: dict, package: str, version: str) -> None:
    linked["externalRefs"][0]["referenceLocator"] = f"pkg:deb/debian/{package}@{version}?arch=amd64"


def linked_musl(version: str) -> None:
    libc["versionInfo"] = version
    package_url(libc, "musl-dev", version.replace(":", "%3A"))


path = Path(sys.argv[1])
doc = json.loads(path.read_text(encoding="utf-8"))
packages = {p["SPDXID"]: p for p in doc["packages"]}
top, libc, libgcc = (packages["SPDXRef-Package-" + n] for n in ("nubrix", "libc", "libgcc"))
before = json.dumps(doc)
exec(sys.argv[2])  # pylint: disable=exec-used
if json.dumps(doc) == before:
    sys.exit(f"{sys.argv[2]} changes nothing in {path}")
path.write_text(json.dumps(doc, indent=2), encoding="utf-8")
sums = path.parent / "SHA256SUMS"
names = [line.split()[1] for line in sums.read_text(encoding="utf-8").splitlines()]
sums.write_text("".join(f"{hashlib.sha256((path.parent / name).read_bytes()).hexdigest()}  {name}\n"
                        for name in names), encoding="utf-8")
