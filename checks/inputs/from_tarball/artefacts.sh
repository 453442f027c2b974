#!/bin/sh
# SPDX-License-Identifier: MIT
# A row's input for checks/from_tarball.py, made in the current folder: out, a copy of the package fixture's
# artefacts with the source-state STATE, and in bin stand-ins for cmake and ctest that build nothing.
#   artefacts.sh FIXTURE CMAKE CTEST STATE
#     CMAKE  same: prints a line, as cmake does, and makes a build/release/nubrix that prints 1 and the
#                  fixture's SHA256SUMS, after checking that no git can be found (none on PATH, and each git
#                  that was on PATH, covered in a mount namespace where the check can have one, cannot be run);
#            other: the same, but a SHA256SUMS of other sums;  nosums: the same, but no SHA256SUMS;
#            fails: fails
#     CTEST  tree: runs the three tree checks, passing;  one: runs one other test, passing;
#            hashed: as tree, in a build folder whose path holds "Test#"
#     STATE  clean, modified, unknown (of no known commit), none (no source-state), short (a time and a
#            commit, no state), or modified-then-clean (a line saying modified, then one saying clean)
set -eu
fixture=$1 cmake=$2 ctest=$3 state=$4
cp -a "$fixture/out" out
mkdir -p bin out/packaging/amd64
case $state in
  clean | modified) echo "1700000000 0000000000000000000000000000000000000000 $state" >out/packaging/amd64/source-state ;;
  unknown) echo "1700000000 none unknown" >out/packaging/amd64/source-state ;;
  short) echo "1700000000 0000000000000000000000000000000000000000" >out/packaging/amd64/source-state ;;
  modified-then-clean)
    printf '1700000000 0000000000000000000000000000000000000000 %s\n' modified clean >out/packaging/amd64/source-state ;;
  none) ;;
  *) echo "unknown STATE: $state" >&2; exit 2 ;;
esac
# Each git on this PATH, as the check finds them: the ones it covers where it has a mount namespace.
covered=$(IFS=:; for dir in $PATH; do
  case $dir in /*) [ ! -e "$dir/git" ] || realpath "$dir/git" ;; esac
done | sort -u | tr '\n' ' ')
sums=$(pwd)/out/SHA256SUMS
case $cmake in
  fails) printf '#!/bin/sh\necho "cmake failed on purpose" >&2\nexit 1\n' >bin/cmake ;;
  same | other | nosums)
    [ "$cmake" != other ] || { echo "0000  nubrix.deb" >other-sums; sums=$(pwd)/other-sums; }
    copy="cp '$sums' build/package/SHA256SUMS"
    [ "$cmake" != nosums ] || copy=": no SHA256SUMS"
    cat >bin/cmake <<STAND_IN
#!/bin/sh
set -e
echo "-- Build files have been written to: \$PWD/build"
IFS=:
for dir in \$PATH; do
  [ ! -e "\$dir/git" ] && [ ! -L "\$dir/git" ] || { echo "\$dir/git is on PATH" >&2; exit 1; }
done
unset IFS
if [ "\$(id -u)" = 0 ] && bash '$(cd "$(dirname "$0")/../../.." && pwd)/tests/own_namespace.sh' mount >/dev/null; then
  for git in $covered; do [ ! -x "\$git" ] || { echo "\$git can be run" >&2; exit 1; }; done
fi
mkdir -p build/release build/package
printf '#!/bin/sh\\necho 1\\n' >build/release/nubrix && chmod +x build/release/nubrix
$copy
STAND_IN
    ;;
  *) echo "unknown CMAKE: $cmake" >&2; exit 2 ;;
esac
case $ctest in
  tree)
    cat >bin/ctest <<'STAND_IN'
#!/bin/sh
printf "Internal ctest changing into directory: %s\nTest project %s\n" "$PWD" "$PWD"
printf "1/3 Test #1: source_tarball ...   Passed\n2/3 Test #2: sha256sums ...   Passed\n"
printf "3/3 Test #3: source_rpm_rebuild ...   Passed\n\n100%% tests passed, 0 tests failed out of 3\n"
STAND_IN
    ;;
  hashed)
    cat >bin/ctest <<'STAND_IN'
#!/bin/sh
printf "Internal ctest changing into directory: /srv/Test#1/build/package\nTest project /srv/Test#1/build/package\n"
printf "1/3 Test #1: source_tarball ...   Passed\n2/3 Test #2: sha256sums ...   Passed\n"
printf "3/3 Test #3: source_rpm_rebuild ...   Passed\n\n100%% tests passed, 0 tests failed out of 3\n"
STAND_IN
    ;;
  one)
    cat >bin/ctest <<'STAND_IN'
#!/bin/sh
printf "Test project %s\n1/1 Test #1: one ...   Passed\n100%% tests passed, 0 tests failed out of 1\n" "$PWD"
STAND_IN
    ;;
  *) echo "unknown CTEST: $ctest" >&2; exit 2 ;;
esac
chmod +x bin/cmake bin/ctest
