# SPDX-License-Identifier: MIT
"""For a row's TAMPER: exits 77 (the row skips), saying why, where DATA cannot judge the committed table: it is
not installed, or it is of another version than the generator's, whose table would differ.

  needs_data.py DATA
"""
import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "tools"))
import gen_unicode_printable as generator  # noqa: E402

data = sys.argv[1]
if not os.path.isfile(data):
    print(f"skipped: {data} is not installed (package unicode-data)")
    sys.exit(77)
version = generator.data_version(data)
if version != generator.UNICODE_VERSION:
    print(f"skipped: {data} is Unicode data of version {version}, not {generator.UNICODE_VERSION}")
    sys.exit(77)
