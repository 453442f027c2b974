#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks formatting (clang-format) and static analysis (clang-tidy, with the checks in .clang-tidy) of the
# tracked sources, and the tracked shell with shellcheck. Needs the compilation databases of the release and
# fuzz builds.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t formatted < <(git ls-files '*.cc' '*.h' '*.c' | grep -v '^src/unicode_printable_table\.cc$')
clang-format --dry-run --Werror "${formatted[@]}"
echo "clang-format: ${#formatted[@]} files formatted"

# Shell: warnings and errors, not shellcheck's notes and style hints.
mapfile -t shell < <(git ls-files '*.sh' .ci/run)
shellcheck --severity=warning "${shell[@]}"
echo "shellcheck: ${#shell[@]} scripts clean"

# Every source file says its licence in its first two lines (after a #! line, if it has one); the Debian
# source package's files of Debian's own formats have theirs in its debian/copyright.
debian_formats='^packaging/debian/(changelog|control|copyright|watch|source/format|tests/control|upstream/metadata|(.*/)?[a-z.]*lintian-overrides)$'
unlicensed=$(git ls-files | grep -v -E '\.(md|json)$|^(LICENSE|NEWS)$|^doc/(copyright|changelog\.in)$|^cmake/lintian-overrides$|^\.gitignore$|^\.clang-|/corpus/' |
  grep -v -E "$debian_formats" |
  while read -r file; do head -2 "$file" | grep -q 'SPDX-License-Identifier: MIT' || echo "$file"; done)
if [ -n "$unlicensed" ]; then
  echo "$unlicensed"
  echo "files above lack an SPDX-License-Identifier line at their head"
  exit 1
fi
echo "licence: every source file names it"

# Only the system-call table calls the kernel: every retry rule lives above it, and tests replace it. The one
# exception is exitNow's fallback in report.cc, marked on its line.
direct=$(git ls-files 'src/*.cc' 'src/*.c' | grep -v '^src/sys_calls\.cc$' |
  xargs grep -nE '(^|[^[:alnum:]_.>:])(::)?(open|read|posix_fadvise|write|writev|fstat|poll|select|nanosleep|close|mmap|munmap|mprotect|sigaction|sigprocmask|raise|_exit)[[:space:]]*\(' |
  grep -v 'direct call: fallback' || true)
if [ -n "$direct" ]; then
  echo "$direct"
  echo "system calls outside src/sys_calls.cc: go through sys() instead"
  exit 1
fi
echo "system calls: only through src/sys_calls.cc"

# The glibc build: its database has one entry per file, compiled the usual way (the musl build compiles
# the tool a second time with GCC-only include paths, which clang-tidy cannot follow). With the unit tests,
# which the glibc preset leaves to the test preset: the preset sets its own value again when it configures.
cmake --preset glibc -DNUBRIX_UNIT_TESTS=ON >/dev/null
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null  # the databases list generated inputs only after a build
tidy() {
  local database=$1
  shift
  [ "$#" -gt 0 ] || return 0
  # Each file's report is filtered on its own: the parallel runs' "N warnings generated." lines, written to
  # one pipe, would otherwise interleave into fragments that the filter misses.
  printf '%s\n' "$@" | xargs -P "$(nproc)" -n 1 sh -c 'clang-tidy -p "$0" --quiet "$1" 2>&1 |
    grep -v -E "^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.\$" || true' "$database"
}
mapfile -t code < <(git ls-files 'src/*.cc' 'src/*.c' 'tests/*.cc')
mapfile -t fuzzers < <(git ls-files 'fuzz/*.cc')
report=$( { tidy build/glibc "${code[@]}"; tidy build/fuzz "${fuzzers[@]}"; } )
if [ -n "$report" ]; then
  echo "$report"
  echo "clang-tidy: findings above"
  exit 1
fi
echo "clang-tidy: $((${#code[@]} + ${#fuzzers[@]})) files clean"
