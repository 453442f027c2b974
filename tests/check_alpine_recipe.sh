#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Alpine's recipe for nubrix, as far as a machine without abuild and apk can judge it:
#   check_alpine_recipe.sh APKBUILD TARBALL VERSION WORK
# - it parses in dash and in BusyBox's sh (Alpine's /bin/sh) and, sourced there, sets the variables abuild
#   reads: the name, the version, the subpackages, the source and its sha512sums (TARBALL's), the
#   dependencies, and build, check and package as functions;
# - its package(), run by each shell (BusyBox's with its own applets first in PATH, as on Alpine) over a build
#   of TARBALL configured as its build() configures it, installs files that abuild's split functions move
#   into exactly the subpackages meant for them, and leaves the main package the executable alone.
# abuild itself, apk, musl and Alpine's compilers are not here: build() and check() are not run.
# Skipped (77) with the reason where dash, busybox or cmake is missing.
set -euo pipefail
apkbuild=$(realpath "$1") tarball=$(realpath "$2") version=$3 work=$4
findings=0
fail() {
  echo "FAIL: $*"
  findings=$((findings + 1))
}
for program in dash:dash busybox:busybox cmake:cmake; do
  command -v "${program%%:*}" >/dev/null || { echo "skipped: ${program%%:*} is not installed (package ${program#*:})"; exit 77; }
done

# What abuild's split functions move out of the package directory, by subpackage (abuild.in's default_doc,
# default_bashcomp, default_zshcomp and default_fishcomp, alpinelinux/abuild at commit 000161c18780):
# a subpackage named NAME-doc, NAME-bash-completion, NAME-zsh-completion or NAME-fish-completion runs the
# split of that kind. amove fails the bash and zsh splits where their folder is missing; the doc and fish
# splits tolerate it.
split_paths() {
  case $1 in
    doc) echo usr/share/doc usr/share/man usr/share/info usr/share/html usr/share/sgml usr/share/licenses \
      usr/share/gtk-doc usr/share/ri usr/share/help ;;
    bash-completion) echo usr/share/bash-completion/completions ;;
    zsh-completion) echo usr/share/zsh/site-functions ;;
    fish-completion) echo usr/share/fish/vendor_completions.d usr/share/fish/completions ;;
  esac
}
# What each package must hold once split.
expected_files() {
  case $1 in
    main) echo usr/bin/nubrix ;;
    doc) echo usr/share/doc/nubrix/README.md usr/share/licenses/nubrix/LICENSE usr/share/man/man1/nubrix.1.gz ;;
    bash-completion) echo usr/share/bash-completion/completions/nubrix ;;
    zsh-completion) echo usr/share/zsh/site-functions/_nubrix ;;
    fish-completion) echo usr/share/fish/vendor_completions.d/nubrix.fish ;;
  esac
}
kinds=(doc bash-completion zsh-completion fish-completion)
files_of() { (cd "$1" && find . -mindepth 1 ! -type d -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'); }

rm -rf "$work"
mkdir -p "$work/busybox-bin"
busybox --install -s "$work/busybox-bin"
shells=("dash:dash" "busybox sh:busybox sh")
sha512=$(sha512sum <"$tarball" | cut -d' ' -f1)
# abuild splits sha512sums into words (set -- $sha512sums): the sum, then the file's name.
want_sums="$sha512 $(basename "$tarball")"

# The build tree package() installs from: the tarball configured as build() configures it, the tool alone;
# made once, when the first shell gets as far as package().
builddir=$work/src/nubrix-$version
build_tool() {
  [ ! -d "$builddir/build" ] || return 0
  mkdir -p "$builddir"
  tar -xzf "$tarball" -C "$builddir" --strip-components=1
  (cd "$builddir" && cmake -B build -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DNUBRIX_TESTS=OFF \
    >"$work/configure.log" && cmake --build build -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" \
    --target nubrix nubrix_documents >"$work/build.log") ||
    { cat "$work/configure.log" "$work/build.log" 2>/dev/null || true; fail "the tool of $tarball did not build"; exit 1; }
}

for entry in "${shells[@]}"; do
  name=${entry%%:*}
  read -ra shell <<<"${entry#*:}"
  before=$findings
  if ! "${shell[@]}" -n "$apkbuild" 2>"$work/parse.log"; then
    fail "$apkbuild does not parse in $name: $(tr '\n' ' ' <"$work/parse.log")"
    continue
  fi
  # Sourced as abuild sources it, with set -e, printing each variable abuild reads, one a line.
  # shellcheck disable=SC2016
  read_variables='set -e; . "$1"
    for f in build check package; do
      case $(type "$f" 2>&1 | head -n 1) in *function*) echo "function $f" ;; *) echo "not-a-function $f" ;; esac
    done
    printf "%s\n" "pkgname=$pkgname" "pkgver=$pkgver" "pkgrel=$pkgrel" "license=$license" "arch=$arch" \
      "source=$source" "subpackages=$subpackages" "makedepends=$makedepends" "depends=${depends-}" \
      "sha512sums=$(echo $sha512sums)" "pkgdesc=$pkgdesc" "url=$url"'
  if ! variables=$("${shell[@]}" -c "$read_variables" sh "$apkbuild" 2>&1); then
    fail "$apkbuild fails when $name sources it: $variables"
    continue
  fi
  expected=$(printf '%s\n' "function build" "function check" "function package" "pkgname=nubrix" \
    "pkgver=$version" "pkgrel=0" "license=MIT" "arch=all" "source=nubrix-$version.tar.gz" \
    "subpackages=nubrix-doc nubrix-bash-completion nubrix-zsh-completion nubrix-fish-completion")
  got=$(head -n 10 <<<"$variables")
  [ "$got" = "$expected" ] ||
    fail "$apkbuild, read by $name: $(diff <(echo "$expected") <(echo "$got") | grep '^[<>]' | tr '\n' ' ')"
  grep -qE '^makedepends=(.* )?cmake( .*)?$' <<<"$variables" || fail "$name reads no cmake in makedepends"
  got=$(sed -n 's/^sha512sums=//p' <<<"$variables")
  [ "$got" = "$want_sums" ] || fail "$name reads sha512sums that are not the tarball's: '$got', not '$want_sums'"
  grep -qE '^pkgdesc=.{1,128}$' <<<"$variables" || fail "$name reads no pkgdesc of 1 to 128 characters"
  grep -qE '^url=.+' <<<"$variables" || fail "$name reads no url"

  # package() as abuild runs it: in builddir, pkgdir set, with set -e; only for a recipe this shell read as it
  # must be.
  ((findings == before)) || continue
  build_tool
  pkgdir=$work/pkg/${name// /-}/nubrix
  mkdir -p "$pkgdir"
  path=$PATH
  [ "$name" = dash ] || path=$work/busybox-bin:$PATH
  # shellcheck disable=SC2016
  if ! (cd "$builddir" && env "PATH=$path" pkgdir="$pkgdir" srcdir="$work/src" builddir="$builddir" \
    "${shell[@]}" -c 'set -e; . "$1"; package' sh "$apkbuild") >"$work/package.log" 2>&1; then
    # The first lines after cmake's own ("-- Installing: ..."): where it stopped.
    fail "package() failed in $name: $(grep -v '^-- ' "$work/package.log" | head -n 3 | tr '\n' ' ')"
    continue
  fi
  # The splits the recipe's subpackages ask for, as abuild's amove does them: each path moved from pkgdir to
  # the subpackage's directory.
  split_kinds=()
  for kind in "${kinds[@]}"; do
    [[ " $(sed -n 's/^subpackages=//p' <<<"$variables") " != *" nubrix-$kind "* ]] || split_kinds+=("$kind")
  done
  for kind in "${split_kinds[@]}"; do
    subpkgdir=$work/pkg/${name// /-}/nubrix-$kind
    mkdir -p "$subpkgdir"
    moved=0
    for split in $(split_paths "$kind"); do
      [ -e "$pkgdir/$split" ] || continue
      mkdir -p "$subpkgdir/$(dirname "$split")"
      mv "$pkgdir/$split" "$subpkgdir/$split"
      moved=1
    done
    case $kind:$moved in
      bash-completion:0 | zsh-completion:0)
        fail "in $name, abuild's split of nubrix-$kind would fail: package() installed none of $(split_paths "$kind")" ;;
    esac
    got=$(files_of "$subpkgdir")
    [ "$got" = "$(expected_files "$kind")" ] ||
      fail "in $name, nubrix-$kind would hold '$got', not '$(expected_files "$kind")'"
  done
  got=$(files_of "$pkgdir")
  [ "$got" = "$(expected_files main)" ] ||
    fail "in $name, the split leaves '$got' in the main package, not '$(expected_files main)'"
done
[ "$findings" != 0 ] || echo "APKBUILD: parsed and sourced by dash and BusyBox sh; package() run by both installs" \
  "what abuild's splits move into nubrix-doc, -bash-completion, -zsh-completion and -fish-completion," \
  "leaving the executable alone in nubrix"
if ((findings > 0)); then
  echo "$findings findings"
  exit 1
fi
