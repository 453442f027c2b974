#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's input for checks/static_tarballs.py, in the current folder (a copy of the package fixture): its x86-64
# tarball unpacked, changed by EDIT and packed again as packaging/pack.sh packs it, but for the tar options
# given (an --owner= given replaces pack.sh's owners).
#   repacked.sh VERSION ARCH EDIT [TAR_OPTION...]
#     ARCH   the tarball's architecture after the change: x86_64, or another, whose name the top folder, the
#            tarball and its manifest row then take; ARCH:LINK, its manifest row says the link mode LINK too
#     EDIT   shell text run in the top folder; set_byte FILE OFFSET VALUE there replaces one byte of FILE, and
#            $work is the current folder
#     TAR_OPTION  --reverse-order, --plain-order: the members listed in reverse name order, or in the order of
#                 their whole paths' bytes as tar lists them (a folder's with its '/': where a name holds a byte
#                 before '/', not GNU tar's --sort=name), rather than sorted by tar
set -eu
version=$1 arch=${2%:*} link=static edit=$3
case $2 in *:*) link=${2#*:} ;; esac
shift 3
work=$(pwd)
export work
top=nubrix-$version-x86_64-linux
set_byte() { printf "%b" "\\0$(printf "%03o" "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
mkdir tree
tar -xzf "out/$top.tar.gz" -C tree
sed -i "s/^tar x86_64 static $top/tar $arch $link nubrix-$version-$arch-linux/" manifest/artefacts.txt
if [ "$arch" != x86_64 ]; then
  rm "out/$top.tar.gz"
  mv "tree/$top" "tree/nubrix-$version-$arch-linux"
  top=nubrix-$version-$arch-linux
fi
(cd "tree/$top" && eval "$edit")
if [ "${1:-}" = --reverse-order ]; then
  (cd tree && find "$top" | LC_ALL=C sort -r) >members
elif [ "${1:-}" = --plain-order ]; then
  (cd tree && find "$top" -type d -printf '%p/\n' -o -printf '%p\n' | LC_ALL=C sort | sed 's,/$,,') >members
fi
if [ -f members ]; then
  tar --no-recursion --owner=0 --group=0 --numeric-owner --mtime=@1700000000 --format=gnu -C tree -T members -cf - |
    gzip -9n >"out/$top.tar.gz"
  exit
fi
case " $* " in
  *" --owner="*) ;;
  *) set -- --owner=0 --group=0 --numeric-owner "$@" ;;
esac
tar --sort=name --mtime=@1700000000 --mode=u+rwX,go=rX --format=gnu "$@" -C tree -cf - "$top" | gzip -9n >"out/$top.tar.gz"
