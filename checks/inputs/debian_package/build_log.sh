#!/bin/sh
# SPDX-License-Identifier: MIT
# For a row's TAMPER: ./build.log, the lines of a passing build's log that the checks read, compiled with the
# flags of dpkg-buildflags as the rules ask for them, changed by sed's SCRIPT where given (failing where it
# changes nothing).
#   build_log.sh VERSION [SCRIPT]
set -eu
version=$1
for need in dpkg-buildflags:dpkg-dev blhc:blhc; do
  command -v "${need%%:*}" >/dev/null || { echo "skipped: ${need%%:*} is not installed (package ${need#*:})"; exit 77; }
done
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
compile="$(flags CPPFLAGS) $(flags CXXFLAGS)"
link="$(flags CFLAGS) $(flags LDFLAGS)"
cat >build.log <<LOG
dpkg-buildpackage: info: source package nubrix
dpkg-buildpackage: info: host architecture amd64
 debian/rules binary
/usr/bin/c++ -D_FILE_OFFSET_BITS=64 $compile -o CMakeFiles/nubrix.dir/src/main.cc.o -c /build/nubrix-$version/src/main.cc
/usr/bin/cc $link CMakeFiles/nubrix.dir/src/main.cc.o -o nubrix
network interfaces of the build: lo
100% tests passed, 0 tests failed out of 206
LOG
if [ $# -eq 2 ]; then
  cp build.log unchanged.log
  sed -i -e "$2" build.log
  ! cmp -s build.log unchanged.log || { echo "the log has no such line: $2"; exit 1; }
fi
