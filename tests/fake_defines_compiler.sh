#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Stands in for a C compiler's `-dM -E` in the tests of cmake/ErrnoNames.cmake: prints, as the macros the
# source's one header defines, the file of that name under FIXTURES, and fails as a compiler does where there
# is none.
# usage: fake_defines_compiler.sh FIXTURES -dM -E SOURCE
set -euo pipefail
fixtures=$1 source=${!#}
header=$(sed -n 's/^#include <\(.*\)>$/\1/p' "$source")
if [ ! -f "$fixtures/$header" ]; then
  echo "$source:1:10: fatal error: $header: No such file or directory" >&2
  exit 1
fi
cat "$fixtures/$header"
