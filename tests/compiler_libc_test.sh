#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tool's configure asks the C compiler which C library it targets (cmake/CompilerLibc.cmake), rather than
# look where Debian keeps musl: each compiler named below, configured in a project of its own, must be taken
# for the C library given beside it. musl-gcc is a compiler whose own C library is musl, as Alpine's gcc is,
# although its target (x86_64-linux-gnu) is named for glibc; a compiler that is missing skips the test.
# usage: compiler_libc_test.sh CMAKE WORK_DIR COMPILER=LIBC...
set -euo pipefail
cmake=$1 work=$2
shift 2
source_dir=$(dirname "$0")/compiler_libc
failed=0
for pair in "$@"; do
  compiler=${pair%=*} expected=${pair#*=}
  if ! command -v "$compiler" >/dev/null; then
    echo "skipped: $compiler is not installed"
    exit 77
  fi
  rm -rf "$work"
  status=0
  CC=$compiler "$cmake" -S "$source_dir" -B "$work" >"$work.log" 2>&1 || status=$?
  got=$(sed -n 's/^-- compiler_libc: //p' "$work.log")
  if [ "$status" -ne 0 ] || [ "$got" != "$expected" ]; then
    echo "FAIL: $compiler taken for '${got}', not $expected (configure exited with $status: $(tail -n 3 "$work.log"))"
    failed=1
  else
    echo "$compiler: $got"
  fi
done
rm -rf "$work" "$work.log"
exit "$failed"
