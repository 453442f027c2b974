#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Which C library the nubrix executable was linked against.

glibc leaves its static start-up (__libc_setup_tls, _dl_aux_init) or, dynamically linked, its symbol versions
(GLIBC_*); musl leaves its own start-up (__init_libc) or asks for its loader (/lib/ld-musl-*). Exactly the
expected one must be there, so that a build that quietly falls back to glibc where musl can serve fails here
rather than only costing start-up time.

  libc.py musl|glibc NUBRIX
"""

from __future__ import annotations

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check import Check  # noqa: E402

FAILURES = {
    "another_c_library": "{tool} should be linked against {expected}; found: {found}",
}


def main() -> None:
    check = Check(FAILURES, "libc.py musl|glibc NUBRIX")
    expected, tool = check.arguments(2)
    # A stripped static executable has no symbols, and nm says so with a failure: its other marks still tell.
    symbols = set(re.findall(r"^\S* *[TtWw] (\S+)$", check.output_of("nm", tool, may_fail=True), re.M))
    found = []
    if {"__libc_setup_tls", "_dl_aux_init"} & symbols or "Name: GLIBC_" in check.output_of("readelf", "-VW", tool):
        found.append("glibc")
    if "__init_libc" in symbols or "interpreter: /lib/ld-musl" in check.output_of("readelf", "-lW", tool):
        found.append("musl")
    if found != [expected]:
        check.fail("another_c_library", tool=tool, expected=expected, found=" ".join(found) or "no C library it can name")
    check.done(f"{tool} is linked against {expected}")


if __name__ == "__main__":
    main()
