#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures this project afresh for a cross target whose musl-dev the build fetches, with the network made
# unreachable (apt's proxy a closed port), and requires that configure succeeds, that it says in one line
# that the tool links against glibc and why, and that it unpacked no musl.
# usage: musl_fallback_test.sh CMAKE SOURCE_DIR TOOLCHAIN_FILE WORK_DIR
set -euo pipefail
cmake=$1 source=$2 toolchain=$3 work=$4
rm -rf "$work"
status=0
http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 "$cmake" -S "$source" -B "$work" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DNUBRIX_TESTS=OFF >"$work.log" 2>&1 || status=$?
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
[ "$status" -eq 0 ] || fail "configure exited with $status without the network: $(tail -n 5 "$work.log")"
lines=$(grep 'nubrix: the tool links against' "$work.log" || true)
echo "$lines"
[ "$(grep -c . <<<"$lines")" -eq 1 ] || fail "not one line about the C library"
pattern='nubrix: the tool links against glibc as a [a-z]* PIE, not musl: musl-dev [^ ]* could not be fetched \(fetch_debian_packages: cannot fetch the [a-z]* package lists'
grep -q -E "$pattern" <<<"$lines" || fail "the line does not say that glibc serves because musl could not be fetched"
if compgen -G "$work/musl-*/sysroot/usr/lib/*/rcrt1.o" >/dev/null; then fail "a musl sysroot was unpacked"; fi
[ "$failed" -eq 0 ] && echo "without the network the build falls back to glibc and says so"
rm -rf "$work" "$work.log"
exit "$failed"
