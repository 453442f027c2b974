#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's input for checks/debian_packages.py, in the working folder, which holds a copy of the package
# fixture: its Debian package said dynamic in the manifest and built again depending on libc6 by version,
# without the lintian override of a static executable's package, with an executable of KIND in place of the
# tool, and COMMAND (sh -c) run in its unpacked tree. KIND is one of inputs/packaged_executable.sh, or
# counting: the fixture's dynamic executable, which runs the packed tool.
#   dynamic_deb.sh KIND [COMMAND]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ "$1" = counting ]; then
  put="cp '$PWD/dynamic-stage/usr/bin/nubrix' usr/bin/nubrix"
else
  put="sh '$here/../packaged_executable.sh' '$1' usr/bin/nubrix"
fi
sed -i '/^deb /s/static/dynamic/' manifest/artefacts.txt
sh "$here/rebuilt_deb.sh" 's/^Priority:/Depends: libc6 (>= 2.36)\nPriority:/' \
  "$put && rm usr/share/lintian/overrides/nubrix && ${2:-:}"
