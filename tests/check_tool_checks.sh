#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Self-tests of the checks in tests/ and tools/ that are not package checks: each row feeds one check an
# input changed one way from the real one (the README, an install, the Unicode data, the tool), which must
# fail it with the reason tests/check_failures.txt gives the row (tests/expect_check.sh). Skipped, with
# the reason, where the program a check runs is missing.
# usage: check_tool_checks.sh ROW SOURCE_DIR BUILD_DIR WORK_DIR [UNICODE_DATA]
set -euo pipefail
row=$1 source=$2 build=$3 work=$4/$1 unicode_data=${5:-/usr/share/unicode/UnicodeData.txt}
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
# expect CHECK [ARGUMENT...]: the check fails with this row's reason.
expect() { bash "$here/expect_check.sh" fail "row:$row" "$@"; }
needs() { command -v "$1" >/dev/null || { echo "skipped: $1 is not installed (package $2)"; exit 77; }; }
unicode_check=(python3 "$source/tools/gen_unicode_printable.py" --check)

failure_rows=(python3 "$here/check_failure_rows.py")

case $row in
  # The test that every failure has its row, fed a check with one failure more, and a table with a row more.
  check_failure_rows_finds_a_failure_without_a_row)
    needs python3 python3
    { cat "$source/packaging/check_artefacts.sh"; echo '  fail "$file: a finding no row reaches"'; } >"$work/check.sh"
    bash "$here/expect_check.sh" fail "reports 'a finding no row reaches' at 1 place(s)" "${failure_rows[@]}" \
      "$here/check_failures.txt" "packaging/check_artefacts.sh=$work/check.sh"
    ;;
  check_failure_rows_finds_a_row_of_no_failure)
    needs python3 python3
    { cat "$here/check_failures.txt"; printf 'no_such_row\tpackaging/check_artefacts.sh\ta finding no check reports\n'; } \
      >"$work/table.txt"
    bash "$here/expect_check.sh" fail "row no_such_row's reason 'a finding no check reports' is no failure" \
      "${failure_rows[@]}" "$work/table.txt" "packaging/check_artefacts.sh=$source/packaging/check_artefacts.sh"
    ;;
  unicode_table_check_rejects_data_of_another_version)  # the same UnicodeData.txt, said to be of 14.0.0
    needs python3 python3
    [ -f "$unicode_data" ] || { echo "skipped: $unicode_data is not installed (package unicode-data)"; exit 77; }
    ln -s "$unicode_data" "$work/UnicodeData.txt"
    echo "# DerivedAge-14.0.0.txt" >"$work/DerivedAge.txt"
    expect "${unicode_check[@]}" "$work/UnicodeData.txt" "$source/src/unicode_printable_table.cc"
    ;;
  unicode_table_check_rejects_a_changed_bound)  # the first range ends one code point early
    needs python3 python3
    [ -f "$unicode_data" ] || { echo "skipped: $unicode_data is not installed (package unicode-data)"; exit 77; }
    sed '0,/{0x000021, 0x00007e}/s//{0x000021, 0x00007d}/' "$source/src/unicode_printable_table.cc" >"$work/table.cc"
    ! cmp -s "$work/table.cc" "$source/src/unicode_printable_table.cc" || { echo "FAIL: the table has no such range"; exit 1; }
    expect "${unicode_check[@]}" "$unicode_data" "$work/table.cc"
    ;;
  *)
    echo "unknown row: $row" >&2
    exit 2
    ;;
esac
