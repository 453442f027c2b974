#!/bin/sh
# SPDX-License-Identifier: MIT
# A stand-in rpmlint in ./bin, first in a row's check's PATH: its report on anything is one package without
# finding and the line SUMMARY (none where SUMMARY is empty).
#   rpmlint_saying.sh SUMMARY
set -eu
mkdir -p bin
{
  echo '#!/bin/sh'
  echo "echo 'nubrix.x86_64: I: checked'"
  [ -z "$1" ] || printf "echo '%s'\n" "$1"
} >bin/rpmlint
chmod +x bin/rpmlint
