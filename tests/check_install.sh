#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks an installation of the tool three ways:
#  - layout: cmake --install puts the executable, the compressed manual page and changelog, NEWS, the copyright
#    file and the bash, zsh and fish completions where a distribution expects them, under a prefix and
#    DESTDIR, nothing else (lintian's override is the Debian package's alone), the .gz files are gzip files,
#    and the installed tool counts bytes and lines;
#  - uninstall: after cmake --install --prefix /usr/local (below the staging directory, into a /usr/local laid
#    out as Debian's base-files and zsh lay it out), the README's uninstall commands leave it as it was;
#  - loading: installed under /usr/local, by cmake --install or as the README unpacks a static tarball, the
#    completions load in zsh and fish started as a user starts them, and `nubrix -<TAB>` offers the flags.
#
# A test cannot install into the machine's /usr/local. As root it does not need to: it installs in a mount
# namespace of its own, private, with an empty tmpfs mounted over /usr/local. The shells started there are
# the machine's, with their compiled-in search paths and their configuration under /etc untouched; they see
# /usr/local exactly as after a real installation, and nothing outside the namespace sees anything. (A prefix
# of another name would need the shells told about it, which for zsh is not how /usr/local works.) Without
# root, mount or unshare the loading check is skipped, and so is a shell that is not installed.
#
# zsh runs interactively in a pseudo-terminal (zsh's own zpty module), with no environment but HOME, PATH and
# TERM, and a ~/.zshrc of the two lines that enable completion (those of Debian's
# newuser.zshrc.recommended, since Debian's /etc/zsh/zshrc does not): it is typed "nubrix -" and a TAB, and
# must list the flags, not the file named "-dash.txt" in its working directory. fish is asked what a TAB
# would offer (complete -C, which runs the same completion loading) with its whole configuration: fish reads
# no directory under /usr/local unless XDG_DATA_DIRS names /usr/local/share, and the README says to set
# exactly XDG_DATA_DIRS=/usr/local/share:/usr/share, so that and nothing else is added to its environment.
# What fish offers is compared whole, each flag with the description fish shows beside it.
# Exits 77 (skipped) when the layout passed but the loading could not be checked in full.
# usage: check_install.sh build CMAKE BUILD_DIR STAGING_DIR README
#        check_install.sh tarball TARBALL          (a static tarball of packaging/pack.sh)
set -euo pipefail
mode=$1
shift
skipped=
status=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# in_fresh_usr_local COMMAND: runs the bash COMMAND in a mount namespace whose /usr/local is an empty tmpfs.
in_fresh_usr_local() {
  unshare --mount --propagation private bash -c 'mount -t tmpfs -o mode=0755 nubrix-usr-local /usr/local && eval "$1"' \
    bash "$1"
}

# completions_load INSTALL_COMMAND: installs with INSTALL_COMMAND under a fresh /usr/local and checks each
# shell's completion there ($label names the installation). Adds the shells it could not check to $skipped.
completions_load() {
  local install=$1 zsh=
  if command -v zsh >/dev/null; then
    if zsh -f -c 'zmodload zsh/zpty && zpty probe true && zpty -d probe' >/dev/null 2>&1; then
      zsh=zsh
    else
      skipped+=" zsh (no pseudo-terminal: is /dev/pts mounted?)"
    fi
  else
    skipped+=" zsh"
  fi
  mkdir -p "$scratch/home" "$scratch/cwd"
  touch -- "$scratch/cwd/-dash.txt"
  printf 'autoload -Uz compinit\ncompinit\n' >"$scratch/home/.zshrc"
  cat >"$scratch/type.zsh" <<'EOF'
# zsh -f type.zsh HOME LINE: starts an interactive zsh in a pseudo-terminal, types LINE and a TAB, prints
# what the terminal showed.
zmodload zsh/zpty
zpty -b shell env -i HOME=$1 PATH=/usr/local/bin:/usr/bin:/bin TERM=dumb zsh -i
screen=
drain() {
  local chunk waited=0
  while ((waited < 50)); do  # until nothing more comes for a second, at most 5 s after the first bytes
    sleep 0.1; ((waited++))
    while zpty -r -t shell chunk; do screen+=$chunk; ((waited < 40)) && waited=40; done
  done
}
drain
zpty -w -n shell "$2"$'\t'
drain
print -r -- "${screen//$'\r'/}"
zpty -d shell
EOF
  in_fresh_usr_local "set -euo pipefail
    $install
    cd '$scratch/cwd'
    if [ -n '$zsh' ]; then
      zsh -f '$scratch/type.zsh' '$scratch/home' 'nubrix -' >'$scratch/zsh.screen' 2>&1 || true
    fi
    if command -v fish >/dev/null; then
      env -i HOME='$scratch/home' PATH=/usr/local/bin:/usr/bin:/bin XDG_DATA_DIRS=/usr/local/share:/usr/share \
        fish -c 'complete -C \"nubrix -\"' >'$scratch/fish.offers' 2>&1 || true
    fi"
  local failed=0
  if [ -n "$zsh" ]; then
    # The listing zsh prints below the line, as its completion offers them: "--  -c  -h  -l".
    if ! grep -qxE -- '-- +-c +-h +-l *' "$scratch/zsh.screen" || grep -q -- '-dash\.txt' "$scratch/zsh.screen"; then
      echo "FAIL: zsh, after $label, completes nubrix -<TAB> thus:"
      sed 's/^/  | /' "$scratch/zsh.screen"
      failed=1
    else
      echo "zsh, after $label: nubrix -<TAB> lists the flags"
    fi
  fi
  if command -v fish >/dev/null; then
    local offers
    offers=$(cut -f1 "$scratch/fish.offers" | sort | xargs)
    if [ "$offers" != "-- -c -h -l" ]; then
      echo "FAIL: fish, after $label, offers [$offers] for nubrix -<TAB>, not [-- -c -h -l]"
      sed 's/^/  | /' "$scratch/fish.offers"
      failed=1
    elif [ "$(LC_ALL=C sort "$scratch/fish.offers")" != "$fish_flags" ]; then
      echo "FAIL: fish, after $label, describes the flags of nubrix -<TAB> otherwise:"
      sed 's/^/  | /' "$scratch/fish.offers"
      failed=1
    else
      echo "fish, after $label: nubrix -<TAB> offers the flags"
    fi
  else
    skipped+=" fish"
  fi
  return "$failed"
}

# The flags fish offers for nubrix -<TAB>, each with its description, in name order.
fish_flags=$(printf '%s\t%s\n' -- 'end of the flags' -c 'print the byte counts' -h 'print the usage listing' \
  -l 'print the line counts')

can_load() {
  local missing=
  [ "$(id -u)" = 0 ] || missing=" root"
  command -v mount >/dev/null || missing+=" mount (package mount)"
  local namespace
  namespace=$(bash "$(dirname "$0")/own_namespace.sh" mount) || missing+=" a mount namespace of its own ($namespace)"
  [ -z "$missing" ] && return 0
  echo "the completions' loading, for a /usr/local of its own, needs:$missing"
  return 1
}

case $mode in
  build)
    cmake=$1 build=$2 stage=$3 readme=$4
    rm -rf "$stage"
    DESTDIR="$stage" "$cmake" --install "$build" --prefix /opt/nubrix >/dev/null
    root=$stage/opt/nubrix
    test -x "$root/bin/nubrix" || { echo "FAIL: cmake --install installed no executable $root/bin/nubrix"; exit 1; }
    files=(bin/nubrix share/man/man1/nubrix.1.gz share/doc/nubrix/NEWS share/doc/nubrix/changelog.gz share/doc/nubrix/copyright
      share/bash-completion/completions/nubrix share/zsh/site-functions/_nubrix
      share/fish/vendor_completions.d/nubrix.fish)
    for file in "${files[@]}"; do
      test -f "$root/$file" || { echo "FAIL: cmake --install did not install $root/$file"; exit 1; }
    done
    # Nothing else: lintian's override and zsh's Debian folder belong to the Debian package alone.
    extra=$(cd "$stage" && find . ! -type d | sed 's|^\./opt/nubrix/||' | grep -vxF "${files[@]/#/-e}" || true)
    [ -z "$extra" ] || { echo "FAIL: cmake --install also installed: $(tr '\n' ' ' <<<"$extra")"; exit 1; }
    for file in share/man/man1/nubrix.1.gz share/doc/nubrix/changelog.gz; do
      gzip -t "$root/$file" 2>/dev/null || { echo "FAIL: cmake --install installed $file, which is not a gzip file"; exit 1; }
    done
    counted=$root/share/doc/nubrix/copyright
    size=$("$root/bin/nubrix" -c "$counted")
    [ "$size" = "$(stat -c %s "$counted")" ] || { echo "FAIL: the installed tool printed '$size'"; exit 1; }
    newlines=$(tr -cd '\n' <"$counted" | tr '\n' x)
    lines=$("$root/bin/nubrix" -l "$counted")
    [ "$lines" = "${#newlines}" ] || { echo "FAIL: the installed tool's -l printed '$lines', not ${#newlines}"; exit 1; }
    echo "installed under $root"
    # The README's uninstall: its sh block after "To uninstall", run on an install whose DESTDIR stands for /,
    # with /usr/local in its commands read as that. cmake --install lists in its manifest the paths without
    # DESTDIR: the commands run from a folder of their own, whose build/release/install_manifest.txt is this
    # build's with DESTDIR before each path, so that nothing of the machine's /usr/local is listed.
    # Only a block of that paragraph: a heading or a block of another kind first, and there is none.
    uninstall=$(awk '/^To uninstall/ { found = 1; next }
      found && !inside && (/^#/ || (/^```/ && !/^```sh$/)) { exit }
      found && /^```sh$/ { inside = 1; next }
      inside && /^```$/ { exit }
      inside { print }' "$readme")
    [ -n "$uninstall" ] || { echo "FAIL: $readme gives no uninstall for cmake --install (an sh block after 'To uninstall')"; exit 1; }
    system=$stage/system
    mkdir -p "$system/usr/local"
    (cd "$system/usr/local" && mkdir -p bin etc games include lib sbin src share/man share/zsh/site-functions &&
      ln -s share/man man)
    before=$(cd "$system" && find . | LC_ALL=C sort)
    DESTDIR="$system" "$cmake" --install "$build" --prefix /usr/local >/dev/null
    mkdir -p "$stage/top/build/release"
    sed "s|^|$system|" "$build/install_manifest.txt" >"$stage/top/build/release/install_manifest.txt"
    (cd "$stage/top" && bash -euo pipefail -c "${uninstall//\/usr\/local/$system/usr/local}") ||
      { echo "FAIL: the README's uninstall failed: $uninstall"; exit 1; }
    after=$(cd "$system" && find . | LC_ALL=C sort)
    if [ "$after" != "$before" ]; then
      echo "FAIL: the README's uninstall leaves /usr/local otherwise than before the install (< before, > after):"
      diff <(echo "$before") <(echo "$after") | grep '^[<>]' || true
      exit 1
    fi
    echo "the README's uninstall leaves /usr/local as it was before cmake --install"
    label="cmake --install --prefix /usr/local"
    if can_load; then
      completions_load "'$cmake' --install '$build' --prefix /usr/local >/dev/null" || status=1
    else
      skipped+=" loading"
    fi
    ;;
  tarball)
    tarball=$(realpath "$1")
    # The README's command, word for word but for the tarball's name.
    label="the README's tar command"
    if can_load; then
      completions_load "tar -xzf '$tarball' --no-overwrite-dir --strip-components=1 -C /usr/local --wildcards '*/bin/*' '*/share/*'" ||
        status=1
    else
      skipped+=" loading"
    fi
    ;;
  *)
    echo "usage: check_install.sh build CMAKE BUILD_DIR STAGING_DIR README | tarball TARBALL"
    exit 2
    ;;
esac
[ "$status" = 0 ] || exit 1
if [ -n "$skipped" ]; then
  echo "skipped:$skipped (a shell not installed, or no namespace of its own)"
  exit 77
fi
