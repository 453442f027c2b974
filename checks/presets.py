#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""CMakePresets.json is what tools/gen_presets.py writes from targets.tsv, byte for byte, and the table's kernel
filter fits its processor models. It reads both files and writes nothing.

  presets.py TABLE PRESETS
"""

from __future__ import annotations

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tools"))
from check import Check  # noqa: E402
import gen_presets  # noqa: E402

FAILURES = gen_presets.FILTER_FAILURES | {
    "unreadable_table": "{error}",
    "stale": "{presets} is not what {table} generates; run tools/gen_presets.py again",
}


def main() -> None:
    check = Check(FAILURES, "presets.py TABLE PRESETS")
    table, presets = check.arguments(2)
    check.read_text(table)
    try:
        rows = gen_presets.read_table(table)
    except ValueError as error:
        # Nothing can be judged of presets made from a table that cannot be read.
        check.fail("unreadable_table", error=error)
    else:
        for key, found in gen_presets.check_kernel_filter(rows):
            check.fail(key, **found)
        if check.read_text(presets) != gen_presets.generated(rows):
            check.fail("stale", presets=presets, table=table)
    check.done(f"{presets} matches {table}")


if __name__ == "__main__":
    main()
