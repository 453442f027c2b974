#!/bin/sh
# SPDX-License-Identifier: MIT
# A stand-in rpmbuild in ./bin, first in a row's check's PATH, for checks/source_rpm_rebuild.py, in the current
# folder (a copy of the package fixture). Its rpmbuild --rebuild "rebuilds" the RPM REBUILT into its _topdir's
# RPMS/x86_64 as NAME and prints LOG, what %check's CTest would have said; with --nocheck, the second
# rebuild, it "rebuilds" AGAIN. REBUILT or AGAIN "fails" fails that rebuild, as rpmbuild does; "-" takes the
# default, as one left out does: REBUILT the fixture's dynamic RPM (dynamic.rpm), AGAIN REBUILT, NAME the
# RPM's own, nubrix-VERSION-1.x86_64.rpm, LOG a CTest summary of 42 tests passed (printf's %b escapes are read
# in it).
#   rebuilds.sh VERSION [REBUILT [AGAIN [NAME [LOG]]]]
set -eu
version=$1 rebuilt=${2:--} again=${3:--} name=${4:--} log=${5:--}
[ "$rebuilt" != - ] || rebuilt=dynamic.rpm
[ "$again" != - ] || again=$rebuilt
[ "$name" != - ] || name=nubrix-$version-1.x86_64.rpm
[ "$log" != - ] || log="100% tests passed, 0 tests failed out of 42"
for made in "$rebuilt" "$again"; do
  [ "$made" = fails ] || [ -f "$made" ] || { echo "no RPM $made to rebuild" >&2; exit 1; }
done
case $rebuilt in fails) ;; *) rebuilt=$(realpath "$rebuilt") ;; esac
case $again in fails) ;; *) again=$(realpath "$again") ;; esac
mkdir -p bin
cat >bin/rpmbuild <<STAND_IN
#!/bin/sh
[ "\$1" = --rebuild ] || exit 2
made='$rebuilt'
case " \$* " in *" --nocheck "*) made='$again' ;; esac
[ "\$made" != fails ] || { echo "error: Bad exit status from %check" >&2; exit 1; }
while [ "\$1" != --define ]; do shift; done
top=\${2#_topdir }
mkdir -p "\$top/RPMS/x86_64" && cp "\$made" "\$top/RPMS/x86_64/$name" && printf '%b\n' '$log'
STAND_IN
chmod +x bin/rpmbuild
