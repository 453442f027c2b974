#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Self-tests of the checks in tests/ and tools/ that are not package checks: each row feeds one check an
# input changed one way from the real one (the failure table, the Unicode data, the presets' table), which must
# fail it with the reason tests/check_failures.txt gives the row (tests/expect_check.sh). Skipped, with
# the reason, where the program a check runs is missing.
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
# expect CHECK [ARGUMENT...]: the check fails with this row's reason.
expect() { bash "$here/expect_check.sh" fail "row:$row" "$@"; }
needs() { command -v "$1" >/dev/null || { echo "skipped: $1 is not installed (package $2)"; exit 77; }; }
unicode_check=(python3 "$source/tools/gen_unicode_printable.py" --check)
presets_check=(python3 "$source/tools/gen_presets.py" --check)
# table_edit SED_SCRIPT, presets_edit SED_SCRIPT: WORK/targets.tsv, WORK/CMakePresets.json, the source tree's
# changed by SED_SCRIPT (which must change it).
table_edit() {
  sed -e "$1" "$source/targets.tsv" >"$work/targets.tsv"
  ! cmp -s "$work/targets.tsv" "$source/targets.tsv" || { echo "FAIL: targets.tsv has no such row"; exit 1; }
}
presets_edit() {
  sed -e "$1" "$source/CMakePresets.json" >"$work/CMakePresets.json"
  ! cmp -s "$work/CMakePresets.json" "$source/CMakePresets.json" || { echo "FAIL: CMakePresets.json has no such line"; exit 1; }
}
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
  unicode_table_generator_rejects_data_of_another_version | unicode_table_check_skips_data_of_another_version)
    # the same UnicodeData.txt, said to be of 14.0.0: the generator refuses it, the check cannot judge by it
    needs python3 python3
    [ -f "$unicode_data" ] || { echo "skipped: $unicode_data is not installed (package unicode-data)"; exit 77; }
    ln -s "$unicode_data" "$work/UnicodeData.txt"
    echo "# DerivedAge-14.0.0.txt" >"$work/DerivedAge.txt"
    if [ "$row" = unicode_table_check_skips_data_of_another_version ]; then
      bash "$here/expect_check.sh" skip "is Unicode data of version 14.0.0, not 15.0.0" "${unicode_check[@]}" \
        "$work/UnicodeData.txt" "$source/src/unicode_printable_table.cc"
    else
      expect python3 "$source/tools/gen_unicode_printable.py" "$work/UnicodeData.txt" "$work/table.cc"
    fi
    ;;
  unicode_table_check_rejects_a_changed_bound)  # the first range ends one code point early
    needs python3 python3
    [ -f "$unicode_data" ] || { echo "skipped: $unicode_data is not installed (package unicode-data)"; exit 77; }
    sed '0,/{0x000021, 0x00007e}/s//{0x000021, 0x00007d}/' "$source/src/unicode_printable_table.cc" >"$work/table.cc"
    ! cmp -s "$work/table.cc" "$source/src/unicode_printable_table.cc" || { echo "FAIL: the table has no such range"; exit 1; }
    expect "${unicode_check[@]}" "$unicode_data" "$work/table.cc"
    ;;
  # The presets' generator, fed its table or its presets changed one way (table_edit, presets_edit).
  presets_check_rejects_a_stale_file)  # the presets with one build's job count changed by hand
    presets_edit '0,/"jobs": 4/s//"jobs": 3/'
    expect "${presets_check[@]}" "$source/targets.tsv" "$work/CMakePresets.json"
    ;;
  presets_check_rejects_a_changed_table_row)  # sparc64 said to link musl: its configure preset changes
    table_edit '/^sparc64\t/s/\tglibc\tdynamic\t/\tmusl\tdynamic\t/'
    expect "${presets_check[@]}" "$work/targets.tsv" "$source/CMakePresets.json"
    ;;
  presets_check_rejects_a_row_of_another_width)  # sparc64's row without its last field
    table_edit '/^sparc64\t/s/\t[^\t]*$//'
    expect "${presets_check[@]}" "$work/targets.tsv" "$source/CMakePresets.json"
    ;;
  presets_check_rejects_a_kernel_model_the_filter_keeps)  # mips64el's kernel given qemu-user's MSA model too
    table_edit '/^mips64el\t/s/\tMIPS64R2-generic=swar\t/\tMIPS64R2-generic=swar Loongson-3A4000=msa\t/'
    expect "${presets_check[@]}" "$work/targets.tsv" "$source/CMakePresets.json"
    ;;
  presets_check_rejects_a_model_the_filter_leaves_out)  # ppc64el's kernel without POWER9, which qemu-user runs
    table_edit '/^ppc64el\t/s/\tpower8=vsx power9=vsx\tpages/\tpower8=vsx\tpages/'
    expect "${presets_check[@]}" "$work/targets.tsv" "$source/CMakePresets.json"
    ;;
  # The same presets from the table with the host's row (which has none) last, or with a blank line; written
  # where they are told to go, or by default beside the generator's tree, and never by the check; and other
  # arguments refused.
  presets_check_passes_a_table_whose_host_row_is_last | presets_check_passes_a_table_with_a_blank_line)
    if [ "$row" = presets_check_passes_a_table_whose_host_row_is_last ]; then
      table_edit '/^x86_64\t/{h;d};${G}'
    else
      table_edit '/^sparc64\t/{x;p;x}'
    fi
    bash "$here/expect_check.sh" pass - "${presets_check[@]}" "$work/targets.tsv" "$source/CMakePresets.json"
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
    bash "$here/expect_check.sh" pass - "${presets_check[@]}" "$source/targets.tsv" "$work/CMakePresets.json"
    [ "$(stat -c %Y "$work/CMakePresets.json")" = 0 ] || { echo "FAIL: the check wrote the presets it checked"; exit 1; }
    ;;
  presets_generator_refuses_other_arguments)  # a table without the presets to compare
    bash "$here/expect_check.sh" fail "gen_presets.py [--check] [TABLE PRESETS]" "${presets_check[@]}" "$source/targets.tsv"
    ;;
  *)
    echo "unknown row: $row" >&2
    exit 2
    ;;
esac
