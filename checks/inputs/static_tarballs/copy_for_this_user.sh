#!/bin/sh
# SPDX-License-Identifier: MIT
# The package fixture copied into the current folder for the user the row runs as, who must enter the empty
# root in a user namespace: skipped (77) where that user cannot read the fixture (a tree under a folder closed
# to others, as a source RPM's rebuild in a mktemp folder makes it), or can have no user namespace (a chroot).
#   copy_for_this_user.sh FIXTURE
cp -a "$1/." . 2>/dev/null || { echo "skipped: user $(id -u) cannot read $1"; exit 77; }
why=$(bash "$(dirname "$0")/../../../tests/own_namespace.sh" user) ||
  { echo "skipped: the check, run by user $(id -u), cannot enter the empty root: $why"; exit 77; }
