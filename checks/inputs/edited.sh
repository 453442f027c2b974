#!/bin/sh
# SPDX-License-Identifier: MIT
# A good file changed one way, for a row's TAMPER: ./NAME (NAME the file's), FILE as sed's SCRIPTs change it.
# Fails where they change nothing: the file no longer has what the row changes.
#   edited.sh FILE SCRIPT...
file=$1
shift
name=${file##*/}
for script; do set -- "$@" -e "$script"; shift; done
sed "$@" "$file" >"$name" || exit
if cmp -s "$name" "$file"; then
  echo "$file has nothing that $* changes"
  exit 1
fi
