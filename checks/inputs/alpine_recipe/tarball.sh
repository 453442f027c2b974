#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes a row's input for checks/alpine_recipe.py, in the working folder: ./nubrix-VERSION.tar.gz, the source
# tarball changed one way, and ./APKBUILD, the release's with that tarball's sum written in as recipes.sh
# writes it: the recipe is right for the tarball, and what is wrong is the tarball.
#   tarball.sh APKBUILD TARBALL VERSION edit COMMAND   COMMAND (sh -c) run in the unpacked tree, packed again
#   tarball.sh APKBUILD TARBALL VERSION cut            the tarball cut short
set -eu
apkbuild=$1 tarball=$2 version=$3 action=$4
name=nubrix-$version.tar.gz
case $action in
  edit)
    mkdir unpacked
    tar -xzf "$tarball" -C unpacked
    (cd "unpacked/nubrix-$version" && sh -c "$5")
    tar -czf "$name" -C unpacked "nubrix-$version"
    ;;
  cut) head -c 4096 "$tarball" >"$name" ;;
  *)
    echo "unknown action: $action" >&2
    exit 2
    ;;
esac
sum=$(sha512sum <"$name" | cut -d' ' -f1)
sed "s/^sha512sums=.*/sha512sums=\"$sum  $name\"/" "$apkbuild" >APKBUILD
