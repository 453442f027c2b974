#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Downloads Debian packages of any architecture into a folder of the build tree, from the Debian archive that
# this machine's apt already uses, and leaves the machine's apt state alone: the package lists, cache and
# status of each architecture and suite live under DIR/.apt/. apt checks what it fetches: the index against
# the suite's Release file signed with a key of the named keyring, and no other key the machine trusts, each
# package against the SHA-256 that the index gives; this script checks each file once more against that
# SHA-256 before it names it.
#
# usage: fetch_debian_packages.sh [--keyring FILE] ARCH SUITE DIR PACKAGE[=VERSION]...
#        fetch_debian_packages.sh [--keyring FILE] --apt ARCH SUITE DIR apt-cache|apt-get ARG...
#   ARCH     a Debian architecture: i386, arm64, armel, armhf, mips64el, mipsel, ppc64el, riscv64, s390x, ...
#   SUITE    a suite of the Debian archive or its security archive: bookworm, bookworm-security, trixie, ...
#   PACKAGE  a package's name; with =VERSION, that version and no other
#   FILE     the keyring whose keys alone may sign the suite (Debian's archive keyring unless named)
# Prints one line per package, "PATH NAME VERSION SHA256", where PATH is the .deb in DIR. A package already
# in DIR with the sum the index gives is not fetched again. The second form runs an apt command against the
# same private state (to ask what a metapackage depends on, say), after fetching the lists if need be.
# Exits 1, with the reason on standard error, when the archive cannot be reached, its index is not signed by
# the keyring, or a package or version is not in the suite; a caller that can do without the packages says
# so and goes on.
set -euo pipefail

archive_keyring=/usr/share/keyrings/debian-archive-keyring.gpg
apt_mode=false keyring=$archive_keyring
while (($# > 1)); do
  case "$1" in
    --apt) apt_mode=true && shift ;;
    --keyring) keyring=$2 && shift 2 ;;
    *) break ;;
  esac
done
if (($# < 4)); then
  sed -n 's/^# \{0,1\}//; /^usage:/,/^Prints/p' "$0" | sed '$d' >&2
  exit 2
fi
arch=$1 suite=$2 dir=$3
shift 3
fail() { echo "fetch_debian_packages: $*" >&2; exit 1; }

hint=
[[ "$keyring" == "$archive_keyring" ]] && hint=" (package debian-archive-keyring)"
[[ -f "$keyring" && -r "$keyring" ]] || fail "no $keyring$hint"
keyring=$(realpath "$keyring")  # a source's Signed-By is a full path

# The archive's address is the machine's own: the security suites from the source whose label is
# Debian-Security, every other suite from the one labelled Debian.
label=Debian
[[ "$suite" == *-security ]] && label=Debian-Security
# The look-up reads the machine's lists and writes nothing: apt would otherwise save its cache of them
# (pkgcache.bin) into the machine's /var/cache/apt.
# shellcheck disable=SC2016 # $(REPO_URI) is apt's placeholder, not the shell's
uri=$(apt-get -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= indextargets --format '$(REPO_URI)' \
  'Identifier: Packages' "Label: $label" 2>/dev/null | head -n 1)
[[ -n "$uri" ]] || fail "this machine's apt has no source labelled $label (run apt-get update first)"

state="$dir/.apt/$arch-$suite"
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/sources.list.d" "$state/preferences.d" \
  "$state/trusted.gpg.d"
: >>"$state/status"
printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' "$uri" "$suite" "$keyring" \
  >"$state/sources.list.d/debian.sources"
# Signed-By alone decides which keys may sign the index; the keys the machine trusts are left out all the
# same, so that a source without it is refused rather than taken under them. A machine may let apt use an
# index that no key signed (an unsigned mirror of its own, say): apt then only warns, and --error-on=any does
# not count that warning, so it is forbidden here.
options=(-o "APT::Architecture=$arch" -o "APT::Architectures::=$arch" -o "Dir::State=$state"
  -o "Dir::State::Lists=$state/lists" -o "Dir::State::status=$state/status" -o "Dir::Cache=$state/cache"
  -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$state/sources.list.d"
  -o "Dir::Etc::Preferences=/dev/null" -o "Dir::Etc::PreferencesParts=$state/preferences.d"
  -o "Dir::Etc::Trusted=$state/trusted.gpg" -o "Dir::Etc::TrustedParts=$state/trusted.gpg.d"
  -o Acquire::AllowInsecureRepositories=false -o "APT::Sandbox::User=root" -q)

# The lists are fetched once a day at most: a fresh build tree fetches them, a rebuild reuses them. They are
# fetched again when the source or the keyring's keys change, lists checked under other keys being no proof:
# the stamp holds the sum of both. (A failed fetch leaves the lists and the stamp as they were.)
stamp="$state/lists/.fetched"
key=$(cat "$state/sources.list.d/debian.sources" "$keyring" | sha256sum | cut -d ' ' -f 1)
if [[ "$(cat "$stamp" 2>/dev/null)" != "$key" || -n "$(find "$stamp" -mmin +1440)" ]]; then
  # apt-get update warns and exits 0 when a list cannot be fetched (no network); --error-on=any fails it.
  # apt's messages in English, for its signature failures to be told from the network's.
  if ! LC_ALL=C apt-get "${options[@]}" --error-on=any update >"$state/update.log" 2>&1; then
    grep -q -e 'GPG error' -e 'is not signed' "$state/update.log" &&
      fail "the $suite index for $arch is not signed by a key of $keyring (see $state/update.log)"
    fail "cannot fetch the $suite package lists for $arch (see $state/update.log)"
  fi
  compgen -G "$state/lists/*_Packages*" >/dev/null || fail "$suite has no packages for $arch"
  echo "$key" >"$stamp"
fi

if $apt_mode; then
  command=$1
  shift
  case "$command" in
    apt-cache | apt-get) exec "$command" "${options[@]}" "$@" ;;
    *) fail "--apt runs apt-cache or apt-get, not $command" ;;
  esac
fi

for wanted in "$@"; do
  name=${wanted%%=*}
  record=$(apt-cache "${options[@]}" show "$wanted" 2>/dev/null | awk 'BEGIN { RS = "" } NR == 1' || true)
  [[ -n "$record" ]] || fail "$wanted is not in $suite for $arch"
  field() { printf '%s\n' "$record" | sed -n "s/^$1: //p" | head -n 1; }
  version=$(field Version)
  sum=$(field SHA256)
  file=$(basename "$(field Filename)")
  [[ -n "$sum" && -n "$file" ]] || fail "the index gives no file or SHA-256 for $wanted"
  path="$dir/$file"
  if [[ ! -e "$path" ]] || ! printf '%s  %s\n' "$sum" "$path" | sha256sum --check --status; then
    # apt names the file after the version, epoch included; the pool's name, which has no epoch, is kept.
    rm -rf "$path" "$state/download"
    mkdir "$state/download"
    (cd "$state/download" && apt-get "${options[@]}" download "$name=$version" >../download.log 2>&1) ||
      fail "cannot download $name $version for $arch (see $state/download.log)"
    mv "$state/download"/*.deb "$path"
    printf '%s  %s\n' "$sum" "$path" | sha256sum --check --status ||
      fail "$path does not have the SHA-256 its index gives"
  fi
  printf '%s %s %s %s\n' "$path" "$name" "$version" "$sum"
done
