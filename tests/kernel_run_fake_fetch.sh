#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A stand-in for tools/fetch_debian_packages.sh, of the same interface, over an archive made up for the kernel
# runner's self-tests and described by NUBRIX_FAKE_ARCHIVE: words SUITE=VERSION (the kernel metapackage asked
# for is in SUITE at VERSION and depends on linux-image-VERSION-fake), SUITE=VERSION:noimage (it depends on no
# image), SUITE=noarch (the suite has no packages for the architecture) and SUITE=unreadable (the
# suite's lists cannot be fetched). No package can be fetched from it.
set -euo pipefail
apt_mode=false
[[ "$1" == --apt ]] && { apt_mode=true; shift; }
arch=$1 suite=$2
shift 3
entry=''
for word in ${NUBRIX_FAKE_ARCHIVE:-}; do [[ "${word%%=*}" == "$suite" ]] && entry=${word#*=}; done
if [[ "$entry" == noarch ]]; then
  echo "fetch_debian_packages: $suite has no packages for $arch" >&2
  exit 1
fi
if [[ "$entry" == unreadable ]]; then
  echo "fetch_debian_packages: cannot fetch the $suite package lists for $arch (a made-up archive)" >&2
  exit 1
fi
if ! $apt_mode; then
  echo "fetch_debian_packages: $1 is not in $suite for $arch (a made-up archive holds no packages)" >&2
  exit 1
fi
version=${entry%:noimage}
[[ -n "$version" ]] || { echo "E: No packages found" >&2; exit 100; }
case "$1 $2" in
  "apt-cache show") printf 'Package: %s\nVersion: %s\n' "${*: -1}" "$version" ;;
  "apt-cache depends")
    echo "${*: -1}"
    [[ "$entry" == *:noimage ]] || echo "  Depends: linux-image-$version-fake"
    ;;
  *) echo "unexpected: $*" >&2; exit 2 ;;
esac
