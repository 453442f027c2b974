# SPDX-License-Identifier: MIT
"""The file FILE with its middle byte one more (modulo 256), in place: another sum, the same size.

  changed_byte.py FILE
"""

import sys
from pathlib import Path

path = Path(sys.argv[1])
data = bytearray(path.read_bytes())
data[len(data) // 2] = (data[len(data) // 2] + 1) % 256
path.write_bytes(bytes(data))
