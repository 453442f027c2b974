#!/bin/sh
# SPDX-License-Identifier: MIT
# For a row's TAMPER of the whole check ('all'): ./bin, stand-ins for the programs it runs that a row must not
# run whole, and ./build.log, the log of a passing build (build_log.sh) that sbuild's stand-in prints. Each
# stand-in fails where it is not handed what the check must hand it: mmdebstrap a list of package names (the
# build chroot's with cmake and g++), sbuild and autopkgtest the build chroot's tarball, piuparts the gzipped
# base, the root of lintian's run the trixie tarball unpacked (each tarball holds made-of, the stand-in
# mmdebstrap's arguments), lintian the .dsc. The source package, dpkg-parsechangelog, blhc, tar and uscan are
# the real ones. Skips where the check would add root's subordinate ids to this machine's /etc/subuid or
# /etc/subgid, which a row must leave alone.
#   stand_ins.sh VERSION
set -eu
here=$(cd "$(dirname "$0")" && pwd)
for ids in /etc/subuid /etc/subgid; do
  grep -q '^root:' "$ids" 2>/dev/null ||
    { echo "skipped: $ids gives root no subordinate ids, which the check would add"; exit 77; }
done
sh "$here/build_log.sh" "$1"
log=$(pwd -P)/build.log
stand_in() { sh "$here/stand_in.sh" "$@"; }
stand_in id 'echo 0'
stand_in mmdebstrap 'if [ "$1" = --version ]; then echo "mmdebstrap 1.3.5"; exit; fi
for argument; do
  case $argument in --include=*)
    for name in $(echo "${argument#--include=}" | tr , " "); do
      [[ $name =~ ^[a-z0-9][a-z0-9+.-]+$ ]] || { echo "not a package name: $name"; exit 1; }
    done ;;
  esac
done
if [[ $* == *--variant=buildd* && ! ,$*, =~ [=,]cmake,.*,g\+\+, ]]; then echo "a build chroot without cmake or g++: $*"; exit 1; fi
made=$(mktemp -d) && echo "$*" >"$made/made-of" && tar -C "$made" -cf "${*: -2:1}" made-of && rm -r "$made"'
stand_in sbuild '[[ " $* " == *" --chroot="*/chroots/bookworm-build-*.tar" "* ]] || { echo "not the build chroot: $*"; exit 1; }
cat "'"$log"'"'
stand_in lintian 'if [ "$1" = --version ]; then echo "Lintian v2.116.3"; exit; fi
[ -f "$1" ] || { echo "no $1 here"; exit 1; }'
stand_in unshare 'root=$8 && shift 8
grep -q " trixie " "$root/made-of" || { echo "$root is not the trixie root: $(cat "$root/made-of")"; exit 1; }
if [ "$*" = "lintian --version" ]; then echo "Lintian v2.123.0"; exit; fi
[ -f "$root/srv/package/$5" ] || { echo "no $5 in $root/srv/package"; exit 1; }'
stand_in autopkgtest '[[ ${*: -1} == */chroots/bookworm-build-*.tar ]] || { echo "not the build chroot: $*"; exit 1; }
echo "installed-tool       PASS"'
stand_in piuparts '[[ " $* " == *" --basetgz="*/chroots/bookworm-piuparts-*.tar.gz" "* ]] || { echo "not the base: $*"; exit 1; }'
stand_in reprotest 'echo "build \"experiment-1\": FIX environment"'
