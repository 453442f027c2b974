#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the release artefacts that packaging/CMakeLists.txt lists in its manifest (kind, architecture, link
# mode, file name per line). One check per run, named by its last argument:
#   static_tarballs  sorted members without owners, one time, gzip without name or time, the files taken from
#                    the project its bytes (the .deb's and the RPM's too); the executable
#                    runs alone in an empty root (foreign ones through binfmt_misc's F flag)
#   one_version      the project's version in every file name, package field, man page footer and changelog
#                    (each a gzip file where it is named .gz)
# Each finding prints a FAIL line; the check fails if there is any. A foreign executable that does not run gets
# a hint from binfmt_misc's entries, read under NUBRIX_BINFMT_MISC (default /proc/sys/fs/binfmt_misc).
# usage: check_artefacts.sh MANIFEST OUT_DIR SOURCE_DIR VERSION CHECK
set -euo pipefail
manifest=$1 out=$2 source=$3 version=$4 check=$5
work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-artefacts.XXXXXX")
trap 'rm -rf "$work"' EXIT
findings=0
fail() {
  echo "FAIL: $*"
  findings=$((findings + 1))
}
# rows KIND: the manifest's rows of that kind, "ARCH LINK FILE" each.
rows() { awk -v kind="$1" '$1 == kind { print $2, $3, $4 }' "$manifest"; }

# shellcheck source=tools/targets.sh
source "$(dirname "$0")/../tools/targets.sh"
# The Debian architecture that an RPM or tarball architecture corresponds to (targets.tsv).
debian_arch() {
  local target
  target=$(targets_where rpm_arch "$1" | head -n 1)
  [ -n "$target" ] || target=$(targets_where tar_arch "$1" | head -n 1)
  if [ -n "$target" ]; then target_fact "$target" deb_arch; else echo "$1"; fi
}

# What an executable for each Debian architecture is: ELF class, byte order, machine (ARM: and float ABI),
# and the dynamic loader it names when it is linked dynamically (targets.tsv's elf and glibc_loader).
expected_elf() {
  local target
  target=$(targets_where deb_arch "$1" | head -n 1)
  if [ -n "$target" ]; then echo "$(target_fact "$target" elf)|$(target_fact "$target" glibc_loader)"; else echo "unknown|unknown"; fi
}

# check_elf WHAT FILE DEB_ARCH LINK: FILE is a position-independent executable for DEB_ARCH, with no loader
# and no library when LINK is static, and otherwise with that architecture's loader and the C library alone.
check_elf() {
  local what=$1 file=$2 arch=$3 link=$4 header machine flags got expected interpreter needed
  header=$(readelf -h "$file" 2>&1) || { fail "$what: not an ELF file: $header"; return; }
  machine=$(sed -n 's/^ *Machine: *//p' <<<"$header")
  flags=$(sed -n 's/^ *Flags: *//p' <<<"$header")
  got="$(sed -n 's/^ *Class: *//p' <<<"$header") $(sed -n 's/^ *Data: *2.s complement, \([a-z]*\) endian/\1/p' <<<"$header") $machine"
  [ "$machine" != ARM ] || got="$got $(grep -o '[a-z]*-float' <<<"$flags")"
  expected=$(expected_elf "$arch")
  [ "$got" = "${expected%|*}" ] || fail "$what: an executable for '$got', not for $arch ('${expected%|*}')"
  grep -q '^ *Type: *DYN' <<<"$header" || fail "$what: not position-independent: $(grep 'Type:' <<<"$header")"
  interpreter=$(readelf -l "$file" | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p')
  needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | tr '\n' ' ')
  if [ "$link" = static ]; then
    [ -z "$interpreter$needed" ] || fail "$what: meant to be static, but needs '$interpreter' and '$needed'"
  else
    [ "$interpreter" = "${expected#*|}" ] || fail "$what: its loader is '$interpreter', not $arch's ${expected#*|}"
    # The loader is glibc's too: where the stack-protector canary is a variable rather than in the thread
    # block (arm, mips, riscv), the executable takes it from ld.so.
    [ "$needed" = "libc.so.6 " ] || [ "$needed" = "libc.so.6 ${interpreter##*/} " ] ||
      fail "$what: needs '$needed', not the C library alone"
  fi
}

# A file whose counts the runs check: 24 bytes, 3 newlines.
printf 'one\ntwo\nthree\nno newline' >"$work/counted"
counts_ok() { [ "$1" = "24 3" ]; }

# check_runs WHAT EXECUTABLE DEB_ARCH: the executable counts. Foreign ones run through binfmt_misc; a
# dynamic one finds its loader and C library where Debian's cross packages put them.
check_runs() {
  local what=$1 exe=$2 arch=$3 prefix got
  prefix=/usr/$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)
  got="$(QEMU_LD_PREFIX=$prefix "$exe" -c "$work/counted" 2>&1) $(QEMU_LD_PREFIX=$prefix "$exe" -l "$work/counted" 2>&1)" || true
  counts_ok "$got" ||
    fail "$what: printed '$got' for 24 bytes and 3 lines (foreign executables need binfmt_misc: tools/register_qemu_binfmt.sh)"
}

# The first line of a gzip-compressed man page that names the footer, and the version in it.
man_version() { zcat "$1" 2>/dev/null | sed -n 's/^\.TH NUBRIX 1 [^ ]* "nubrix \([^"]*\)".*/\1/p' || true; }

# gzip_file WHAT FILE: FILE, which the artefact WHAT names .gz, is gzip-compressed, whole; a finding if not.
gzip_file() { gzip -t "$2" 2>/dev/null || fail "$1: ${2##*/} is not a gzip file"; }

# The time the artefacts were packed with: SOURCE_DATE_EPOCH, or the commit's (packaging/pack.sh's record).
packed_epoch() { cat "$(dirname "$manifest")"/*/source-state | cut -d' ' -f1 | sort -u; }

# one_time WHAT TIMES: every file of the artefact WHAT has the time it was packed with, whatever the time its
# source had: rpm and dpkg-deb only lower the later ones to SOURCE_DATE_EPOCH, so under a SOURCE_DATE_EPOCH
# after the files were made, a file left with its own time would differ from one build to the next.
one_time() {
  local epoch times
  epoch=$(packed_epoch)
  times=$(sort -u <<<"$2" | tr '\n' ' ')
  [ "$times" = "$epoch " ] || fail "$1: its files' times are not only SOURCE_DATE_EPOCH $epoch: $times"
}

# from_source WHAT ROOT PATH:SOURCE_PATH...: each file PATH under ROOT, which the artefact WHAT takes from the
# project as it is, holds the bytes of the project's SOURCE_PATH, whole.
from_source() {
  local what=$1 root=$2 pair
  shift 2
  for pair; do
    cmp -s "$root/${pair%%:*}" "$source/${pair#*:}" || fail "$what: ${pair%%:*} is not the project's ${pair#*:}"
  done
}

# rpmlint_clean RPM...: rpmlint, with the project's configuration, finds no error in them. The count is read
# from its summary line whole ("10 errors" is not "0 errors"); no summary line at all is a finding too.
rpmlint_clean() {
  local report summary
  report=$(rpmlint -c "$source/packaging/rpmlint.toml" "$@" 2>&1) || true
  echo "$report" | grep -E '^nubrix|checked;' || true
  summary=$(grep -E '^ *[0-9]+ packages and [0-9]+ specfiles checked; ' <<<"$report" | sed 's/^ *//' || true)
  grep -qE '^ *[0-9]+ packages and [0-9]+ specfiles checked; 0 errors, ' <<<"$summary" ||
    fail "rpmlint reports errors in ${*##*/}: ${summary:-no summary line}"
}

# The order GNU tar's --sort=name gives: each directory's entries by name, each followed by its contents.
tree_order() { sed 's,/,\x01,g' | LC_ALL=C sort | sed 's,\x01,/,g'; }

check_static_tarballs() {
  local arch link file tarball top listing names expected epoch root entry got stored
  epoch=$(cat "$(dirname "$manifest")"/*/source-state | cut -d' ' -f1 | sort -u)
  [[ "$epoch" =~ ^[0-9]+$ ]] || fail "the sub-builds were packed at different times: $epoch"
  while read -r arch link file; do
    tarball=$out/$file
    [ -f "$tarball" ] || { fail "$file is missing"; continue; }
    [ "$link" = static ] || fail "$file: a tarball of a $link executable, which needs a loader"
    no_gzip_name_or_time "$file"
    top=nubrix-$version-$arch-linux
    listing=$(TZ=UTC tar --numeric-owner --full-time -tvzf "$tarball")
    names=$(tar -tzf "$tarball")
    expected="$top/
$top/LICENSE
$top/NEWS
$top/README.md
$top/bin/
$top/bin/nubrix
$top/share/
$top/share/bash-completion/
$top/share/bash-completion/completions/
$top/share/bash-completion/completions/nubrix
$top/share/fish/
$top/share/fish/vendor_completions.d/
$top/share/fish/vendor_completions.d/nubrix.fish
$top/share/man/
$top/share/man/man1/
$top/share/man/man1/nubrix.1.gz
$top/share/zsh/
$top/share/zsh/site-functions/
$top/share/zsh/site-functions/_nubrix"
    [ "$(LC_ALL=C sort <<<"$names")" = "$(LC_ALL=C sort <<<"$expected")" ] ||
      fail "$file: holds $(tr '\n' ' ' <<<"$names")"
    [ "$names" = "$(tree_order <<<"$names")" ] || fail "$file: members are not in name order: $(tr '\n' ' ' <<<"$names")"
    # Listed without --numeric-owner, members show the owner's and group's names where they were stored.
    stored=$(tar -tvzf "$tarball" | awk '$2 != "0/0" { print $2 }' | sort -u | tr '\n' ' ')
    [ -z "$stored" ] || fail "$file: members carry the owner and group names $stored"
    while read -r mode owner _ day time entry; do
      [ "$owner" = 0/0 ] || fail "$file: $entry is owned by $owner, not 0/0"
      [ "$day $time" = "$(date -u -d "@$epoch" '+%F %T')" ] || fail "$file: $entry has the time $day $time, not SOURCE_DATE_EPOCH $epoch"
      case $entry in
        */ | */bin/nubrix) [ "$mode" = drwxr-xr-x ] || [ "$mode" = -rwxr-xr-x ] || fail "$file: $entry has mode $mode" ;;
        *) [ "$mode" = -rw-r--r-- ] || fail "$file: $entry has mode $mode" ;;
      esac
    done <<<"$listing"
    mkdir -p "$work/tar-$arch"
    tar -xzf "$tarball" -C "$work/tar-$arch"
    from_source "$file" "$work/tar-$arch/$top" LICENSE:LICENSE README.md:README.md NEWS:NEWS \
      share/bash-completion/completions/nubrix:completion/nubrix.bash share/zsh/site-functions/_nubrix:completion/_nubrix \
      share/fish/vendor_completions.d/nubrix.fish:completion/nubrix.fish

    # Alone in an empty root: the executable and the file it counts, nothing else. There is no loader, no
    # C library and no /proc to find; a foreign executable's emulator was opened when binfmt_misc was told
    # (the F flag), so it needs nothing in the root either.
    root=$work/root-$arch
    mkdir -p "$root"
    tar -xzOf "$tarball" "$top/bin/nubrix" >"$root/nubrix"
    chmod 0755 "$root/nubrix"
    cp "$work/counted" "$root/counted"
    got="$(in_root "$root" /nubrix -c /counted 2>&1) $(in_root "$root" /nubrix -l /counted 2>&1)" || true
    if counts_ok "$got"; then
      echo "$file: bin/nubrix counts alone in an empty root ($(ls "$root" | tr '\n' ' '))"
    else
      fail "$file: bin/nubrix alone in an empty root$(binfmt_hint "$arch") printed '$got' for 24 bytes and 3 lines"
    fi
    check_elf "$file" "$root/nubrix" "$(debian_arch "$arch")" "$link"
  done < <(rows tar)
}

# in_root ROOT COMMAND...: runs COMMAND with ROOT as its root directory (as root, or in a user namespace).
in_root() {
  local root=$1
  shift
  if [ "$(id -u)" = 0 ]; then
    chroot "$root" "$@"
  else
    # unshare enters the root itself: chroot lives in /usr/sbin, which an unprivileged user's PATH lacks.
    unshare --map-root-user --root="$root" "$@"
  fi
}

binfmt_hint() {
  local qemu=${1/arm[eh]*/arm}  # qemu's name: both 32-bit arm ABIs are arm
  local entry=${NUBRIX_BINFMT_MISC:-/proc/sys/fs/binfmt_misc}/qemu-$qemu
  case $1 in x86_64 | i686) return ;; esac
  if [ ! -e "$entry" ]; then
    echo " ($qemu programs are not registered with binfmt_misc: tools/register_qemu_binfmt.sh $qemu)"
  elif ! grep -q '^flags:.*F' "$entry"; then
    echo " (binfmt_misc's $1 entry lacks the F flag, so the emulator is looked for in the empty root)"
  fi
}

# no_gzip_name_or_time FILE: gzip stored neither the original name (flag 0x08) nor a time (bytes 4 to 7).
no_gzip_name_or_time() {
  local flags t0 t1 t2 t3
  read -r _ _ _ flags t0 t1 t2 t3 < <(od -An -tu1 -N8 "$out/$1")
  (((flags & 8) == 0)) || fail "$1: gzip stored a file name (gzip -n leaves it out)"
  [ "$t0$t1$t2$t3" = 0000 ] || fail "$1: gzip stored a time (gzip -n leaves it out)"
}

check_one_version() {
  local kind arch link file root got
  # The version is written in one place, project(VERSION); the sources that carry it take it from there.
  grep -q '^\.TH NUBRIX 1 [^ ]* "nubrix @PROJECT_VERSION@"' "$source/doc/nubrix.1" ||
    fail "doc/nubrix.1: the footer does not take the version from project(VERSION): $(grep '^\.TH' "$source/doc/nubrix.1")"
  grep -q '^nubrix (@PROJECT_VERSION@) ' "$source/doc/changelog.in" ||
    fail "doc/changelog.in: the first entry does not take the version from project(VERSION): $(head -1 "$source/doc/changelog.in")"
  # NEWS is written by hand: its newest entry, the first, must be this version's before it is released.
  got=$(sed -n 's/^nubrix \([0-9][^ ]*\)$/\1/p' "$source/NEWS" 2>/dev/null | head -n 1 || true)
  [ "$got" = "$version" ] || fail "NEWS: the newest entry is of version '$got', not $version"
  grep -q '^Version: *@PROJECT_VERSION@$' "$source/packaging/nubrix.rpm.in" ||
    fail "packaging/nubrix.rpm.in: Version does not come from project(VERSION)"
  grep -q '^\* .* - @PROJECT_VERSION@-1$' "$source/packaging/nubrix.rpm.in" ||
    fail "packaging/nubrix.rpm.in: the changelog's first entry does not take the version from project(VERSION)"
  grep -q '^Version: *@PROJECT_VERSION@$' "$source/packaging/nubrix-source.rpm.in" ||
    fail "packaging/nubrix-source.rpm.in: Version does not come from project(VERSION)"
  grep -q '^\* .* - @PROJECT_VERSION@-1$' "$source/packaging/nubrix-source.rpm.in" ||
    fail "packaging/nubrix-source.rpm.in: the changelog's first entry does not take the version from project(VERSION)"
  while read -r kind arch link file; do
    case $file in
      *"$version"*) ;;
      *) fail "$file: the name lacks the version $version" ;;
    esac
    [ -f "$out/$file" ] || { fail "$file is missing"; continue; }
    root=$work/version-$kind-$arch
    mkdir -p "$root"
    case $kind in
      deb)
        dpkg-deb -x "$out/$file" "$root"
        got=$(dpkg-deb -f "$out/$file" Version)
        [ "$got" = "$version" ] || fail "$file: Version is $got"
        gzip_file "$file" "$root/usr/share/doc/nubrix/changelog.gz"
        gzip_file "$file" "$root/usr/share/man/man1/nubrix.1.gz"
        got=$(zcat "$root/usr/share/doc/nubrix/changelog.gz" 2>/dev/null | sed -n '1s/^nubrix (\([^)]*\)).*/\1/p' || true)
        [ "$got" = "$version" ] || fail "$file: the changelog's first entry is of version '$got'"
        got=$(man_version "$root/usr/share/man/man1/nubrix.1.gz")
        [ "$got" = "$version" ] || fail "$file: the man page's footer says version '$got'"
        ;;
      rpm)
        (cd "$root" && rpm2cpio "$out/$file" | cpio -idm --quiet)
        gzip_file "$file" "$root/usr/share/man/man1/nubrix.1.gz"
        got=$(rpm -qp --qf '%{VERSION}-%{RELEASE}' "$out/$file")
        [ "$got" = "$version-1" ] || fail "$file: Version-Release is $got"
        got=$(rpm -qp --changelog "$out/$file" | sed -n '1s/.* - \([^ ]*\)$/\1/p')
        [ "$got" = "$version-1" ] || fail "$file: the changelog's first entry is of version '$got'"
        got=$(man_version "$root/usr/share/man/man1/nubrix.1.gz")
        [ "$got" = "$version" ] || fail "$file: the man page's footer says version '$got'"
        ;;
      source)
        tar -xzf "$out/$file" -C "$root"
        got=$(sed -n 's/^project(nubrix VERSION \([^ ]*\) .*/\1/p' "$root/nubrix-$version/CMakeLists.txt" 2>/dev/null || true)
        [ "$got" = "$version" ] || fail "$file: nubrix-$version/CMakeLists.txt says version '$got'"
        ;;
      srpm)
        got=$(rpm -qp --qf '%{VERSION}-%{RELEASE}' "$out/$file")
        [ "$got" = "$version-1" ] || fail "$file: Version-Release is $got"
        got=$(rpm -qp --changelog "$out/$file" | sed -n '1s/.* - \([^ ]*\)$/\1/p')
        [ "$got" = "$version-1" ] || fail "$file: the changelog's first entry is of version '$got'"
        ;;
      tar)
        tar -xzf "$out/$file" -C "$root"
        gzip_file "$file" "$root/nubrix-$version-$arch-linux/share/man/man1/nubrix.1.gz"
        got=$(man_version "$root/nubrix-$version-$arch-linux/share/man/man1/nubrix.1.gz")
        [ "$got" = "$version" ] || fail "$file: the man page's footer says version '$got'"
        ;;
    esac
  done <"$manifest"
  echo "version $version in $(grep -c "" "$manifest") artefacts' names, fields, man pages and changelogs"
}

case $check in
  static_tarballs | one_version)
    "check_$check"
    ;;
  *)
    echo "unknown check: $check" >&2
    exit 2
    ;;
esac
if ((findings > 0)); then
  echo "$check: $findings findings"
  exit 1
fi
