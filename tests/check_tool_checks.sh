#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tests of the failure table's check (tests/check_failure_rows.py), fed a check with one failure more and a
# table with a row more, and of the generators in tools/: each refuses an input it cannot generate from,
# writing nothing, the presets' generator writes where it is told or beside its tree, and the presets' check
# writes nothing (tests/expect_check.sh). Skipped, with the reason, where the program a test runs is missing.
# usage: check_tool_checks.sh ROW SOURCE_DIR WORK_DIR [NAME=VALUE...]
#   NAME: unicode_data
set -euo pipefail
row=$1 source=$2 work=$3/$1
shift 3
unicode_data=/usr/share/unicode/UnicodeData.txt
for setting; do
  case ${setting%%=*} in
    unicode_data) printf -v "${setting%%=*}" %s "${setting#*=}" ;;
    *) echo "unknown setting: $setting" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
needs() { command -v "$1" >/dev/null || { echo "skipped: $1 is not installed (package $2)"; exit 77; }; }
# table_edit SED_SCRIPT: WORK/targets.tsv, the source tree's changed by SED_SCRIPT (which must change it).
table_edit() {
  sed -e "$1" "$source/targets.tsv" >"$work/targets.tsv"
  ! cmp -s "$work/targets.tsv" "$source/targets.tsv" || { echo "FAIL: targets.tsv has no such row"; exit 1; }
}
failure_rows=(python3 "$here/check_failure_rows.py")

case $row in
  # The test that every failure has its row, fed a check with one failure more, and a table with a row more.
  check_failure_rows_finds_a_failure_without_a_row)
    needs python3 python3
    { cat "$source/packaging/source.sh"; echo '  die "$file: a finding no row reaches"'; } >"$work/check.sh"
    bash "$here/expect_check.sh" fail "reports 'a finding no row reaches' at 1 place(s)" "${failure_rows[@]}" \
      "$here/check_failures.txt" "packaging/source.sh=$work/check.sh"
    ;;
  check_failure_rows_finds_a_row_of_no_failure)
    needs python3 python3
    { cat "$here/check_failures.txt"; printf 'no_such_row\tpackaging/source.sh\ta finding no check reports\n'; } \
      >"$work/table.txt"
    bash "$here/expect_check.sh" fail "row no_such_row's reason 'a finding no check reports' is no failure" \
      "${failure_rows[@]}" "$work/table.txt" "packaging/source.sh=$source/packaging/source.sh"
    ;;
  unicode_table_generator_rejects_data_of_another_version)
    # the same UnicodeData.txt, said to be of 14.0.0: the generator refuses it, and writes nothing
    [ -f "$unicode_data" ] || { echo "skipped: $unicode_data is not installed (package unicode-data)"; exit 77; }
    ln -s "$unicode_data" "$work/UnicodeData.txt"
    echo "# DerivedAge-14.0.0.txt" >"$work/DerivedAge.txt"
    bash "$here/expect_check.sh" fail "is Unicode data of version 14.0.0, not 15.0.0" \
      python3 "$source/tools/gen_unicode_printable.py" "$work/UnicodeData.txt" "$work/table.cc"
    [ ! -e "$work/table.cc" ] || { echo "FAIL: the generator wrote a table of the data it refused"; exit 1; }
    ;;
  presets_generator_refuses_a_filter_that_does_not_fit)
    # mips64el's kernel given qemu-user's MSA model too, which the kernel filter keeps: no presets are written
    table_edit '/^mips64el\t/s/\tMIPS64R2-generic=swar\t/\tMIPS64R2-generic=swar Loongson-3A4000=msa\t/'
    bash "$here/expect_check.sh" fail "but the kernel filter keeps newline_kernels_and_the_tool_run_on_Loongson_3A4000" \
      python3 "$source/tools/gen_presets.py" "$work/targets.tsv" "$work/CMakePresets.json"
    [ ! -e "$work/CMakePresets.json" ] || { echo "FAIL: the generator wrote presets of the table it refused"; exit 1; }
    ;;
  presets_generator_writes_the_file_it_is_told)
    python3 "$source/tools/gen_presets.py" "$source/targets.tsv" "$work/presets.json"
    cmp "$work/presets.json" "$source/CMakePresets.json"
    echo "the presets written are the tree's"
    ;;
  presets_generator_writes_its_trees_presets_by_default)
    mkdir "$work/tools"
    cp "$source/tools/gen_presets.py" "$work/tools/"
    cp "$source/targets.tsv" "$work/"
    python3 "$work/tools/gen_presets.py"
    cmp "$work/CMakePresets.json" "$source/CMakePresets.json"
    echo "the presets written are the tree's"
    ;;
  presets_check_leaves_the_presets_alone)  # it reads them, and writes nothing, even the same text
    cp "$source/CMakePresets.json" "$work/"
    touch -d @0 "$work/CMakePresets.json"
    bash "$here/expect_check.sh" pass - python3 "$source/checks/presets.py" "$source/targets.tsv" "$work/CMakePresets.json"
    [ "$(stat -c %Y "$work/CMakePresets.json")" = 0 ] || { echo "FAIL: the check wrote the presets it checked"; exit 1; }
    ;;
  presets_generator_refuses_other_arguments)  # a table without the presets to write
    bash "$here/expect_check.sh" fail "gen_presets.py [TABLE PRESETS]" python3 "$source/tools/gen_presets.py" "$source/targets.tsv"
    ;;
  *)
    echo "unknown row: $row" >&2
    exit 2
    ;;
esac
