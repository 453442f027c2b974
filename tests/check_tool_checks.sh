#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Self-tests of the checks in tests/ and tools/ that are not package checks: each row feeds one check an
# input changed one way from the real one (the README, an install, the Unicode data, the tool), which must
# fail it with the reason tests/check_failures.txt gives the row (tests/expect_check.sh). Skipped, with
# the reason, where the program a check runs is missing.
# usage: check_tool_checks.sh ROW SOURCE_DIR WORK_DIR [NAME=VALUE...]
#   NAME: build (the build tree), tool, cmake, unicode_data
set -euo pipefail
row=$1 source=$2 work=$3/$1
shift 3
build="" tool="" cmake=cmake
unicode_data=/usr/share/unicode/UnicodeData.txt
for setting; do
  case ${setting%%=*} in
    build | tool | cmake | unicode_data) printf -v "${setting%%=*}" %s "${setting#*=}" ;;
    *) echo "unknown setting: $setting" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/bin"
# expect CHECK [ARGUMENT...]: the check fails with this row's reason.
expect() { bash "$here/expect_check.sh" fail "row:$row" "$@"; }
needs() { command -v "$1" >/dev/null || { echo "skipped: $1 is not installed (package $2)"; exit 77; }; }
# needs_a_mount_namespace WHAT: skipped, saying why, unless root can have a private mount namespace here.
needs_a_mount_namespace() {
  local why
  [ "$(id -u)" = 0 ] || { echo "skipped: $1 needs root and a mount namespace of its own"; exit 77; }
  why=$(bash "$here/own_namespace.sh" mount) || { echo "skipped: $1 needs a mount namespace of its own: $why"; exit 77; }
}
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
# stand_in NAME SCRIPT: a program NAME in WORK/bin, running the shell text SCRIPT.
stand_in() { printf '#!/bin/bash\n%s\n' "$2" >"$work/bin/$1" && chmod +x "$work/bin/$1"; }
# install_then SCRIPT: a cmake that installs as cmake does, then changes the staged tree ($DESTDIR) by SCRIPT.
install_then() { stand_in cmake "\"$cmake\" \"\$@\" && cd \"\$DESTDIR/opt/nubrix\" && $1"; }
# zsh_completion SED_SCRIPT: the completion for zsh changed by SED_SCRIPT, as the one a cmake installs under
# /usr/local (not in its staging tree) in the bad array's form.
zsh_completion() {
  sed -e "$1" "$source/completion/_nubrix" >"$work/_nubrix"
  ! cmp -s "$work/_nubrix" "$source/completion/_nubrix" || { echo "FAIL: the completion has no such line"; exit 1; }
  bad=("$work/_nubrix" share/zsh/site-functions/_nubrix)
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
  # The install, by a cmake that installs one thing wrong.
  # A file more whose name holds an installed one's (the bash completion installed a second time, outside the
  # prefix), or matches one's where "." is any character.
  install_without_the_executable | install_without_the_man_page | install_with_a_file_more | \
    install_with_a_completion_also_under_usr | install_with_a_file_named_like_one | install_of_a_tool_that_miscounts | \
    install_of_a_tool_that_miscounts_lines | install_with_a_changelog_not_gzip)
    case $row in
      *_executable) install_then 'rm bin/nubrix' ;;
      *_man_page) install_then 'rm share/man/man1/nubrix.1.gz' ;;
      *_file_more) install_then 'echo todo >share/doc/nubrix/TODO' ;;
      *_under_usr)
        install_then 'mkdir -p "$DESTDIR/usr/share/bash-completion/completions" &&
          cp share/bash-completion/completions/nubrix "$DESTDIR/usr/share/bash-completion/completions/"'
        ;;
      *_like_one) install_then 'cp share/man/man1/nubrix.1.gz share/man/man1/nubrix-1.gz' ;;
      *_miscounts_lines)  # the size for -c, and no line for -l
        printf '#!/bin/sh\n[ "$1" = -l ] && { echo 0; exit 0; }\nexec stat -c %%s "$2"\n' >"$work/miscounts-lines"
        install_then "install -m 0755 '$work/miscounts-lines' bin/nubrix"
        ;;
      *_not_gzip) install_then 'zcat share/doc/nubrix/changelog.gz >changelog && mv changelog share/doc/nubrix/changelog.gz' ;;
      *) install_then 'printf "#!/bin/sh\necho 0\n" >bin/nubrix' ;;
    esac
    expect bash "$here/check_install.sh" build "$work/bin/cmake" "$build" "$work/stage" "${readme_md:-$source/README.md}"
    ;;
  # The README's uninstall, changed one way: gone, failing, leaving the folders the install made, or removing
  # one that Debian made.
  uninstall_not_in_the_readme | uninstall_that_fails | uninstall_leaving_empty_folders | uninstall_removing_debians_folder)
    case $row in
      *_not_in_the_readme) edit='/^To uninstall/,/^```$/d' ;;
      *_that_fails) edit='s/rmdir --ignore-fail-on-non-empty man\/man1 /rmdir man man\/man1 /' ;;
      *_empty_folders) edit='/^(cd \/usr\/local\/share && rmdir /d' ;;
      *) edit='s/ man\/man1 / man\/man1 man /' ;;
    esac
    readme_md=$work/README.md
    sed -e "$edit" "$source/README.md" >"$readme_md"
    ! cmp -s "$readme_md" "$source/README.md" || { echo "FAIL: the README's uninstall is not as this row expects"; exit 1; }
    expect bash "$here/check_install.sh" build "$cmake" "$build" "$work/stage" "$readme_md"
    ;;
  # The install under /usr/local, by a cmake that puts there a completion offering file names for flags, a
  # flag nubrix does not have, or the flags and, listed apart, the file names; or describing -c as -l.
  install_whose_zsh_completion_offers_files | install_whose_fish_completion_offers_files | \
    install_whose_zsh_completion_offers_a_flag_more | install_whose_zsh_completion_offers_files_beside_the_flags | \
    install_whose_fish_completion_describes_the_flags_otherwise)
    case $row in
      *_otherwise)
        needs fish fish
        sed "s/-a -c -d 'print the byte counts'/-a -c -d 'print the line counts'/" "$source/completion/nubrix.fish" \
          >"$work/nubrix.fish"
        ! cmp -s "$work/nubrix.fish" "$source/completion/nubrix.fish" || { echo "FAIL: the completion has no such line"; exit 1; }
        bad=("$work/nubrix.fish" share/fish/vendor_completions.d/nubrix.fish)
        ;;
      *_a_flag_more) needs zsh zsh; zsh_completion 's/^\( *compadd -- -c -l -h\) --$/\1 -v --/' ;;
      *_beside_the_flags) needs zsh zsh; zsh_completion 's/^\( *\)compadd -- -c -l -h --$/&\n\1_files -J names/' ;;
      *zsh*) needs zsh zsh; bad=("$source/checks/inputs/completion/_nubrix" share/zsh/site-functions/_nubrix) ;;
      *) needs fish fish; bad=("$source/checks/inputs/completion/nubrix.fish" share/fish/vendor_completions.d/nubrix.fish) ;;
    esac
    needs_a_mount_namespace "the completions' loading"
    stand_in cmake "\"$cmake\" \"\$@\" && { [ -n \"\${DESTDIR:-}\" ] || cp '${bad[0]}' '/usr/local/${bad[1]}'; }"
    expect bash "$here/check_install.sh" build "$work/bin/cmake" "$build" "$work/stage" "${readme_md:-$source/README.md}"
    ;;
  # The static tarball, unpacked as the README says, with the completion for zsh that offers every file.
  static_tarball_whose_zsh_completion_offers_files)
    needs zsh zsh
    needs_a_mount_namespace "the completions' loading"
    top=$work/tree/nubrix-0-x86_64-linux
    mkdir -p "$top/bin" "$top/share/zsh/site-functions" "$top/share/fish/vendor_completions.d"
    cp "$tool" "$top/bin/nubrix"
    cp "$source/checks/inputs/completion/_nubrix" "$top/share/zsh/site-functions/"
    cp "$source/completion/nubrix.fish" "$top/share/fish/vendor_completions.d/"
    tar -czf "$work/nubrix.tar.gz" -C "$work/tree" "${top##*/}"
    expect bash "$here/check_install.sh" tarball "$work/nubrix.tar.gz"
    ;;
  # Where the loading cannot be checked (run by a user other than root), the check skips, saying so.
  install_check_skips_where_it_cannot_load)
    as_user=()
    [ "$(id -u)" != 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    # A tree under a folder closed to others (a source RPM's rebuild in a mktemp folder) nobody cannot read.
    "${as_user[@]}" test -r "$here/check_install.sh" || { echo "skipped: nobody cannot read $here/check_install.sh"; exit 77; }
    bash "$here/expect_check.sh" skip "skipped: loading (a shell not installed, or no namespace of its own)" \
      "${as_user[@]}" bash "$here/check_install.sh" tarball "$work/nubrix.tar.gz"
    ;;
  install_check_of_an_unknown_mode)
    bash "$here/expect_check.sh" usage "usage: check_install.sh build CMAKE BUILD_DIR STAGING_DIR README | tarball TARBALL" \
      bash "$here/check_install.sh" deb "$work/nubrix.deb"
    ;;
  *)
    echo "unknown row: $row" >&2
    exit 2
    ;;
esac
