#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The committed printable-character table is what tools/gen_unicode_printable.py writes from the Unicode
data, byte for byte. Where there is no data to judge it by it skips: none installed, or data of another version
than the table's (a newer distribution's), which would generate another table, and call the committed one
wrong, or a wrong one right.

  unicode_table.py UnicodeData.txt TABLE
"""

from __future__ import annotations

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tools"))
from check import SKIP, Check  # noqa: E402
import gen_unicode_printable as generator  # noqa: E402

FAILURES = {
    "stale": "{table} is not what {data} generates; run tools/gen_unicode_printable.py again",
}


def main() -> None:
    check = Check(FAILURES, "unicode_table.py UnicodeData.txt TABLE")
    data, table = check.arguments(2)
    if not os.path.isfile(data):
        print(f"skipped: {data} is not installed (package unicode-data)")
        sys.exit(SKIP)
    version = generator.data_version(data)
    if version != generator.UNICODE_VERSION:
        print(f"skipped: {data} is Unicode data of version {version}, not {generator.UNICODE_VERSION}, of which the "
              "table is")
        sys.exit(SKIP)
    if check.read_text(table) != generator.render(generator.printable_ranges(data)):
        check.fail("stale", table=table, data=data)
    check.done(f"{table} matches {data}")


if __name__ == "__main__":
    main()
