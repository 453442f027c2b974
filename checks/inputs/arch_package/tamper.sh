#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes a row's input for checks/arch_package.py, in the working folder: ./good, a copy of the package makepkg
# built (arch_package_build's GOOD folder), its debug package and log, changed one way. A changed package is
# repacked with bsdtar, which pacman installs as it would the original.
#   tamper.sh GOOD VERSION copy                 the copy as it is
#   tamper.sh GOOD VERSION log SED_SCRIPT       makepkg.log edited by sed
#   tamper.sh GOOD VERSION cut                  the package cut short
#   tamper.sh GOOD VERSION rm FILE              FILE of the copy removed
#   tamper.sh GOOD VERSION package COMMAND      COMMAND (sh -c) run in the unpacked package, then repacked
#   tamper.sh GOOD VERSION debug COMMAND        the same in the debug package
#   tamper.sh GOOD VERSION program FLAGS...     the debug package holding, as nubrix.debug, a small program
#                                               built with FLAGS
# Exits 77 (the row skips) where no package was built, or it cannot be read, or the check could not judge it:
# without pacman or bsdtar, or, run by anyone but root, without a user namespace to run pacman as root in.
set -eu
good=$1 version=$2 action=$3
shift 3
package=nubrix-$version-1-x86_64.pkg.tar.zst
debug=nubrix-debug-$version-1-x86_64.pkg.tar.zst
[ -f "$good/$package" ] || { echo "skipped: no Arch package was built in $good (see arch_package_build)"; exit 77; }
[ -r "$good/$package" ] || { echo "skipped: user $(id -u) cannot read $good/$package"; exit 77; }
sh "$(dirname "$0")/../needs.sh" pacman:pacman-package-manager bsdtar:libarchive-tools
[ "$(id -u)" = 0 ] || unshare --map-root-user true 2>/dev/null ||
  { echo "skipped: user $(id -u) cannot have a user namespace, where pacman would run as root"; exit 77; }
cp -a "$good" good
# repack PACKAGE COMMAND: PACKAGE unpacked in ./tree, COMMAND run there, packed again in its place.
repack() {
  file=$PWD/good/$1
  rm -rf tree
  mkdir tree
  bsdtar -xpf "$file" -C tree
  (cd tree && sh -c "$2")
  # .MTREE listed again as makepkg lists it: pacman takes the package's file list from it.
  (cd tree && rm .MTREE && LANG=C bsdtar -czf .MTREE --format=mtree \
    --options='!all,use-set,type,uid,gid,mode,time,size,md5,sha256,link' .PKGINFO .BUILDINFO usr &&
    bsdtar --zstd -cf "$file" .PKGINFO .BUILDINFO .MTREE usr)
}
case $action in
  copy) ;;
  log) sed -i "$1" good/makepkg.log ;;
  cut) truncate -s 4096 "good/$package" ;;
  rm) rm "good/$1" ;;
  package) repack "$package" "$1" ;;
  debug) repack "$debug" "$1" ;;
  program)
    printf 'int main(void) { return 0; }\n' >main.c
    cc "$@" main.c -o program
    repack "$debug" "cp $PWD/program usr/lib/debug/usr/bin/nubrix.debug"
    ;;
  *)
    echo "unknown action: $action" >&2
    exit 2
    ;;
esac
