#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package fixture, and tests of the pack steps (packaging/pack.sh, source.sh, source_rpm.sh, sign.sh,
# sbom.sh), without the whole multi-architecture build:
#   setup BUILD SOURCE VERSION WORK   packs this build's tool with pack.sh into WORK/good: a .deb, an RPM and a
#                                     tarball for amd64 (x86_64), the source tarball of SOURCE's commit and its
#                                     source RPM, their manifest, source-states and SHA256SUMS; the rows of the
#                                     artefact checks (checks/) tamper with copies of them
#   ROW SOURCE VERSION WORK           one test of the table below, on a copy of WORK/good
#   completions_load SOURCE VERSION WORK   WORK/good's static tarball, by checks/install.py tarball
# The pack_ tests run pack.sh with stand-ins for cpack, rpmbuild and cmake that fail or misname as the test
# says; pack.sh must stop for the reason it gives, and leave exactly the artefacts it names. The source_ tests
# feed source.sh a tree changed one way, which it must refuse with the reason tests/check_failures.txt gives
# (tests/expect_check.sh); the good_state_ tests, a tree it must read. The sign_ tests run sign.sh with
# throwaway keys that each makes in a GNUPGHOME of its own, removed when it ends.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
expect=("bash" "$here/expect_check.sh")

# Skipped, with the reason, where a program the packaging needs is missing.
for program in dpkg-deb rpmbuild rpm2cpio cpio lintian rpmlint; do
  command -v "$program" >/dev/null || { echo "skipped: $program is not installed (see .ci/run's packages)"; exit 77; }
done
# git is not one of them: an unpacked source tarball needs none, and the source RPM's rebuild runs these rows
# there. A row that makes a git repository of its own is skipped where git is missing, at its first git.
git() {
  [ -x "$(type -P git)" ] || { echo "skipped: git is not installed (package git), and this row makes a git repository"; exit 77; }
  command git "$@"
}

if [ "$1" = setup ]; then
  build=$2 source=$3 version=$4 work=$5
  good=$work/good
  rm -rf "$good"
  mkdir -p "$good/out" "$good/manifest/amd64" "$good/manifest/source-tarball"
  sed -e "s/@PROJECT_VERSION@/$version/g" -e "s/@NUBRIX_PACKAGE_MAINTAINER@/Self Test <self-test@example.org>/g" \
    "$source/packaging/nubrix.rpm.in" >"$good/recipe"
  sed -e "s/@PROJECT_VERSION@/$version/g" -e "s/@NUBRIX_PACKAGE_MAINTAINER@/Self Test <self-test@example.org>/g" \
    "$source/packaging/nubrix-source.rpm.in" >"$good/source-recipe"
  SOURCE_DATE_EPOCH=1700000000 bash "$source/packaging/pack.sh" "$build" "$good/out" "$source" "$version" amd64 x86_64 \
    x86_64 "$good/recipe"
  mv "$build/source-state" "$good/manifest/amd64/source-state"
  # What the RPM was built from, for rows that build it again changed one way.
  cp -a "$build/pack/stage" "$good/stage"
  # What the source RPM's rebuild makes, for the rows' stand-in rebuild: the RPM of a dynamic PIE of the C
  # library alone (here one that runs the packed tool), with the requirements rpm's dependency generator gives.
  cp -a "$good/stage" "$good/dynamic-stage"
  printf '#include <unistd.h>\nint main(int argc, char **argv) { (void)argc; execv("%s", argv); return 127; }\n' \
    "$good/stage/usr/bin/nubrix" >"$good/dynamic.c"
  cc -fPIE -pie -Wl,-z,now "$good/dynamic.c" -o "$good/dynamic-stage/usr/bin/nubrix"
  sed 's/^AutoReq: .*/AutoReq: yes/' "$good/recipe" >"$good/dynamic-recipe"
  mkdir -p "$good/dynamic-rpm/tmp"
  SOURCE_DATE_EPOCH=1700000000 rpmbuild -bb --quiet --target x86_64 --define "_topdir $good/dynamic-rpm" \
    --define "_tmppath $good/dynamic-rpm/tmp" --define "_dbpath $good/dynamic-rpm/rpmdb" \
    --define "nubrix_stage $good/dynamic-stage" --define "nubrix_source $source" "$good/dynamic-recipe" >/dev/null
  mv "$good"/dynamic-rpm/RPMS/x86_64/*.rpm "$good/dynamic.rpm"
  rm -rf "$good/dynamic-rpm"
  touch "$good/manifest/source-tarball/pack-started"
  bash "$source/packaging/source.sh" tarball "$source" "$version" "$good/out/nubrix-$version.tar.gz"
  SOURCE_DATE_EPOCH=1700000000 bash "$source/packaging/source_rpm.sh" "$good/source-recipe" "$good/out" "$source" \
    "$version" "$good/manifest/srpm"
  printf '%s\n' "deb amd64 static nubrix_${version}_amd64.deb" "rpm x86_64 static nubrix-${version}-1.x86_64.rpm" \
    "tar x86_64 static nubrix-${version}-x86_64-linux.tar.gz" "sbom x86_64 static nubrix-${version}-x86_64-linux.spdx.json" \
    "source - - nubrix-$version.tar.gz" \
    "srpm src - nubrix-$version-1.src.rpm" >"$good/manifest/artefacts.txt"
  (cd "$good/out" && awk '{ print $4 }' "$good/manifest/artefacts.txt" | LC_ALL=C sort | xargs sha256sum >SHA256SUMS)
  # Older than every artefact, as a sub-build's source-state and the pack-started files are.
  touch -d '@1700000000' "$good/manifest/amd64/source-state" "$good/manifest/source-tarball/pack-started" \
    "$good/manifest/srpm/pack-started"
  ls -l "$good/out"
  exit 0
fi

# The fixture's static tarball, unpacked under /usr/local as the README says: here, so that it is skipped
# wherever the fixture is, for the same reason, and fails on a tarball the fixture did not make.
if [ "$1" = completions_load ]; then
  exec python3 "$2/checks/install.py" tarball "$4/good/out/nubrix-$3-x86_64-linux.tar.gz"
fi

row=$1 source=$2 version=$3 work=$4
export NUBRIX_VERSION=$version
copy=$work/$row
rm -rf "$copy"
cp -a "$work/good" "$copy"
out=$copy/out manifest=$copy/manifest/artefacts.txt
tarball=$out/nubrix-${version}-x86_64-linux.tar.gz
top=nubrix-$version-x86_64-linux
src=$out/nubrix-$version.tar.gz
srpm=$out/nubrix-$version-1.src.rpm
mkdir -p "$copy/bin"
# resum: writes SHA256SUMS again over the tampered artefacts, as a pack that went wrong would.
resum() { (cd "$out" && awk '{ print $2 }' SHA256SUMS | xargs sha256sum >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS); }
# stand_in NAME SCRIPT: a program NAME first in the checks' PATH, running the shell text SCRIPT.
stand_in() { printf '#!/bin/bash\n%s\n' "$2" >"$copy/bin/$1" && chmod +x "$copy/bin/$1"; }

# manifest_edit SED_SCRIPT: the manifest changed, as a slip in packaging/CMakeLists.txt would change it.
manifest_edit() { sed -i -e "$1" "$manifest"; }
# The tarball's SBOM.
sbom=$out/nubrix-${version}-x86_64-linux.spdx.json
# A GNUPGHOME of the row's own, under /tmp (gpg-agent's socket path is bounded), removed with its agent when the
# row ends; throwaway_key NAME makes a key there for this row alone, without a passphrase, and prints its
# fingerprint. The maintainer's key is never made or kept in the project.
gnupg_home() {
  command -v gpg >/dev/null || { echo "skipped: gpg is not installed (package gpg)"; exit 77; }
  GNUPGHOME=$(mktemp -d /tmp/nubrix-gpg.XXXXXX)
  export GNUPGHOME
  trap 'gpgconf --kill all 2>/dev/null || true; rm -rf "$GNUPGHOME"' EXIT
}
throwaway_key() {
  gpg --batch --pinentry-mode loopback --passphrase '' --quick-generate-key "$1 <$1@example.org>" ed25519 sign never \
    2>/dev/null
  gpg --batch --with-colons --list-keys "<$1@example.org>" | awk -F: '$1 == "fpr" { print $10; exit }'
}

# The binary tarball unpacked in TREE, and packed again as pack.sh packs it.
tree=$copy/tree
unpack_tarball() { mkdir -p "$tree" && tar -xzf "$tarball" -C "$tree"; }
pack_tarball() {
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@1700000000 --mode=u+rwX,go=rX --format=gnu \
    -C "$tree" -cf - "$top" | gzip -9n >"$tarball"
  resum
}

# source_sh ARGUMENT...: packaging/source.sh fails with this row's reason.
source_sh() { PATH=$copy/bin:$PATH "${expect[@]}" fail "row:$row" bash "$source/packaging/source.sh" "$@"; }
# small_repo [NAME CONTENTS]: REPO, a git repository of one commit: "file" (holding "$Format:%H$", which
# export-subst replaces), a link to it and NAME holding CONTENTS.
small_repo() {
  local repo=$copy/repo
  mkdir -p "$repo"
  git -C "$repo" init -q
  echo '$Format:%H$' >"$repo/file"
  ln -s file "$repo/link"
  [ -z "${1:-}" ] || [ "$1" = link ] || echo "$2" >"$repo/$1"
  git -C "$repo" add -A
  GIT_COMMITTER_DATE='@1600000000 +0000' git -C "$repo" -c user.name=t -c user.email=t@example.org commit -q -m one
}
# fake_archive SCRIPT: git, first in PATH, but for git archive, whose tree SCRIPT changes (in $tree).
fake_archive() {
  stand_in git "real=\$(PATH=\${PATH#*:} command -v git)
[ \"\$3\" = archive ] || exec \"\$real\" \"\$@\"
tree=\$(mktemp -d)
\"\$real\" \"\$@\" | tar -xf - -C \"\$tree\"
$1
tar -cf - -C \"\$tree\" .
rm -rf \"\$tree\""
}
# source_rpm_sh SAYS: packaging/source_rpm.sh, given the stand-in rpmbuild, makes the source RPM in OUT, where
# the fixture's lies as an earlier pack left it. It must fail with SAYS its output's last line (what stopped
# it, not whatever broke after it), and leave no source RPM there: neither the earlier one nor rpmbuild's.
source_rpm_sh() {
  local output status=0
  output=$(SOURCE_DATE_EPOCH=1700000000 PATH=$copy/bin:$PATH bash "$source/packaging/source_rpm.sh" \
    "$copy/source-recipe" "$out" "$source" "$version" "$copy/srpm-work" 2>&1) || status=$?
  echo "$output"
  echo "--- source_rpm.sh exited with status $status"
  [ "$status" != 0 ] || { echo "FAIL: source_rpm.sh succeeded"; exit 1; }
  [ "$(tail -n 1 <<<"$output")" = "$1" ] || { echo "FAIL: source_rpm.sh did not stop saying '$1'"; exit 1; }
  [ ! -e "$srpm" ] || { echo "FAIL: source_rpm.sh left ${srpm##*/}"; exit 1; }
  echo "source_rpm.sh ended as it must, leaving no source RPM"
}
# rpmbuild_makes_srpm NAME STATUS: rpmbuild, first in PATH, writes the source RPM NAME under its _topdir (the
# directory it runs in), says so and exits with STATUS.
rpmbuild_makes_srpm() {
  stand_in rpmbuild "mkdir -p SRPMS && echo '$made_here' >'SRPMS/$1'
echo 'rpmbuild: wrote $1, status $2'
exit $2"
}

# pack_sh RESULT SAYS MADE SOURCE_DIR DEB_ARCH [RPM_ARCH|-] [TAR_ARCH|-]: packaging/pack.sh, given the stand-ins
# and the copy's recipe, packs an empty build directory into OUT, where the fixture's artefacts lie as earlier
# packs left them. It must end in RESULT (pass, or fail with SAYS its output's last line: what stopped it, not
# whatever broke after it). Of the artefacts it was asked for, OUT then holds exactly MADE (blank-separated
# names), each one the stand-ins made; the other artefacts, of architectures it was not asked for, are as they
# were.
made_here="made by this pack"
# binaries: the binary artefacts in OUT (the fixture's RPMs are x86_64's), one name a line.
binaries() { (cd "$out" && find . \( -name '*.deb' -o -name '*.x86_64.rpm' -o -name '*-linux.tar.gz' \) -printf '%P\n'); }
pack_sh() {
  local result=$1 says=$2 output status left expected artefact
  local -a made ours=("nubrix_${version}_$5.deb")
  read -ra made <<<"$3"
  shift 3
  [ "${3:--}" = - ] || ours+=("nubrix-${version}-1.$3.rpm")
  [ "${4:--}" = - ] || ours+=("nubrix-${version}-$4-linux.tar.gz")
  { binaries | grep -vxF -f <(printf '%s\n' "${ours[@]}") || [ $? = 1 ]; } | (cd "$out" && xargs -r sha256sum) \
    >"$copy/others"
  mkdir -p "$copy/build"
  status=0
  output=$(PATH=$copy/bin:$PATH bash "$source/packaging/pack.sh" "$copy/build" "$out" "$1" "$version" "${@:2}" \
    "$copy/recipe" 2>&1) || status=$?
  echo "$output"
  echo "--- pack.sh exited with status $status"
  if [ "$result" = pass ]; then
    [ "$status" = 0 ] || { echo "FAIL: pack.sh failed"; exit 1; }
  else
    [ "$status" != 0 ] || { echo "FAIL: pack.sh succeeded"; exit 1; }
    [ "$(tail -n 1 <<<"$output")" = "$says" ] || { echo "FAIL: pack.sh did not stop saying '$says'"; exit 1; }
  fi
  left=$(binaries | LC_ALL=C sort | paste -sd ' ')
  expected=$({ awk '{ print $2 }' "$copy/others"; [ "${#made[@]}" = 0 ] || printf '%s\n' "${made[@]}"; } |
    LC_ALL=C sort | paste -sd ' ')
  [ "$left" = "$expected" ] || { echo "FAIL: pack.sh left '$left', not '$expected'"; exit 1; }
  (cd "$out" && sha256sum --quiet -c "$copy/others") || { echo "FAIL: pack.sh changed another pack's artefacts"; exit 1; }
  for artefact in "${made[@]}"; do
    case $artefact in
      *.tar.gz) tar -xzOf "$out/$artefact" --wildcards '*/bin/nubrix' | grep -qxF "$made_here" ;;
      *) grep -qxF "$made_here" "$out/$artefact" ;;
    esac || { echo "FAIL: $artefact is an earlier pack's"; exit 1; }
  done
  echo "pack.sh ended as it must, leaving '$left'"
}
# cpack_makes NAME [STATUS]: cpack, first in PATH, writes the Debian package NAME in the build directory, says
# so on its standard output (into pack.sh's log of it) and exits with STATUS (0 unless given).
cpack_makes() { stand_in cpack "echo 'CPack: - package: $1 generated, status ${2:-0}'; echo '$made_here' >'$1'; exit ${2:-0}"; }
# stage_made_here: cmake, first in PATH, installs the fixture's stage, its executable a text this pack made.
stage_made_here() {
  stand_in cmake "[ \"\$1\" = --install ] && mkdir -p \"\$DESTDIR\" && cp -a '$copy/stage/.' \"\$DESTDIR/\" &&
echo '$made_here' >\"\$DESTDIR/usr/bin/nubrix\""
}
# link_reads ARCHIVE...: the build directory's link of the tool (CMake's link.txt, which packaging/sbom.sh
# runs again with --trace) is a stand-in that names the archives given as the files it read.
link_reads() {
  mkdir -p "$copy/build/CMakeFiles/nubrix.dir"
  echo "printf '%s\n' $* -o nubrix  # a stand-in for the link" >"$copy/build/CMakeFiles/nubrix.dir/link.txt"
}
# sbom_sh RESULT SAYS: packaging/sbom.sh, on the build directory BUILD and the fixture's tarball, under
# SOURCE_DATE_EPOCH 1700000000 unless the row unset it. It must end in RESULT (pass, or fail with SAYS its last
# line); it writes the SBOM SBOM_MADE where it passes, and none where it fails.
sbom_made=$copy/made.spdx.json
sbom_sh() {
  local output status=0
  mkdir -p "$copy/build"
  output=$(bash "$source/packaging/sbom.sh" "$copy/build" "$tarball" "$version" "$sbom_made" 2>&1) || status=$?
  echo "$output"
  echo "--- sbom.sh exited with status $status"
  if [ "$1" = pass ]; then
    [ "$status" = 0 ] && [ -f "$sbom_made" ] || { echo "FAIL: sbom.sh failed, or wrote no SBOM"; exit 1; }
  else
    [ "$status" != 0 ] || { echo "FAIL: sbom.sh succeeded"; exit 1; }
    [ "$(tail -n 1 <<<"$output")" = "$2" ] || { echo "FAIL: sbom.sh did not stop saying '$2'"; exit 1; }
    [ ! -e "$sbom_made" ] || { echo "FAIL: sbom.sh left an SBOM"; exit 1; }
  fi
  echo "sbom.sh ended as it must"
}
# fetched_deb PACKAGE VERSION SOURCE PATH...: a .deb for amd64 fetched into BUILD, unpacked in its sysroot,
# holding the (empty) files PATH.
fetched_deb() {
  local root=$copy/deb-$1 path
  rm -rf "$root" && mkdir -p "$root/DEBIAN" "$copy/build/musl-amd64/debs"
  printf '%s\n' "Package: $1" "Version: $2" "Architecture: amd64" "Source: $3" "Maintainer: Self Test <t@example.org>" \
    "Description: a fetched package" >"$root/DEBIAN/control"
  shift 3
  for path; do mkdir -p "$root/${path%/*}" && : >"$root/$path"; done
  dpkg-deb --root-owner-group -b "$root" "$copy/build/musl-amd64/debs/$(head -1 "$root/DEBIAN/control" | cut -d' ' -f2).deb" >/dev/null
  dpkg-deb -x "$copy/build/musl-amd64/debs/$(head -1 "$root/DEBIAN/control" | cut -d' ' -f2).deb" "$copy/build/musl-amd64/sysroot"
}
# rpmbuild_makes DIR/NAME [STATUS]: rpmbuild, first in PATH, writes the RPM DIR/NAME under its _topdir's RPMS,
# says so and exits with STATUS; cmake, first in PATH, installs the fixture's stage.
rpmbuild_makes() {
  stand_in rpmbuild "while [ \"\$1\" != --define ]; do shift; done
top=\${2#_topdir }
mkdir -p \"\$top/RPMS/${1%/*}\" && echo '$made_here' >\"\$top/RPMS/$1\"
echo 'rpmbuild: wrote $1, status ${2:-0}'
exit ${2:-0}"
  stand_in cmake "[ \"\$1\" = --install ] && mkdir -p \"\$DESTDIR\" && cp -a '$copy/stage/.' \"\$DESTDIR/\""
}

case $row in
  stale_artefacts_after_a_failed_pack)  # pack.sh removes its old artefacts before it packs: a failed pack leaves none
    mkdir -p "$copy/build"
    stand_in cpack 'echo "cpack: failed on purpose" >&2; exit 1'
    if PATH=$copy/bin:$PATH SOURCE_DATE_EPOCH=1700000000 bash "$source/packaging/pack.sh" "$copy/build" "$out" \
      "$source" "$version" amd64 x86_64 x86_64 "$copy/recipe"; then
      echo "FAIL: pack.sh succeeded with a failing cpack"
      exit 1
    fi
    left=$(find "$out" -name '*.deb' -o -name '*x86_64.rpm' -o -name '*linux.tar.gz' -o -name '*.spdx.json')
    [ -z "$left" ] || { echo "FAIL: a failed pack left $left for the checks to take for new"; exit 1; }
    echo "a failed pack left no artefact behind"
    ;;
  # pack.sh itself: without a time, a .deb alone outside a source tree, and cpack or rpmbuild failing or making
  # a package of another name.
  pack_without_a_time_outside_a_source_tree)
    mkdir -p "$copy/nothing"
    cpack_makes "nubrix_${version}_amd64.deb"
    unset SOURCE_DATE_EPOCH
    pack_sh fail "pack.sh: set SOURCE_DATE_EPOCH, or build a git checkout or an unpacked source tarball" "" \
      "$copy/nothing" amd64
    ;;
  pack_of_a_deb_alone_outside_a_source_tree)  # cpack packs the build tree itself: there is nothing to install
    mkdir -p "$copy/nothing"
    cpack_makes "nubrix_${version}_amd64.deb"
    stand_in cmake 'echo "cmake $*: a .deb alone installs no stage" >&2; exit 1'
    SOURCE_DATE_EPOCH=1700000000 pack_sh pass "" "nubrix_${version}_amd64.deb" "$copy/nothing" amd64 - -
    [ "$(cat "$copy/build/source-state")" = "1700000000 none unknown" ] ||
      { echo "FAIL: the source-state is '$(cat "$copy/build/source-state")', not '1700000000 none unknown'"; exit 1; }
    ;;
  pack_whose_cpack_fails)  # after it wrote the package: its log is what says why
    cpack_makes "nubrix_${version}_amd64.deb" 1
    SOURCE_DATE_EPOCH=1700000000 pack_sh fail "CPack: - package: nubrix_${version}_amd64.deb generated, status 1" "" \
      "$source" amd64 - -
    ;;
  pack_whose_cpack_makes_another_deb)
    cpack_makes "nubrix_${version}_i386.deb"
    SOURCE_DATE_EPOCH=1700000000 pack_sh fail "pack.sh: cpack made nubrix_${version}_i386.deb, not nubrix_${version}_amd64.deb" \
      "" "$source" amd64 - -
    ;;
  pack_whose_rpmbuild_fails)  # after it wrote the package; the .deb, made before, is this pack's
    cpack_makes "nubrix_${version}_amd64.deb"
    rpmbuild_makes "x86_64/nubrix-${version}-1.x86_64.rpm" 1
    SOURCE_DATE_EPOCH=1700000000 pack_sh fail "rpmbuild: wrote x86_64/nubrix-${version}-1.x86_64.rpm, status 1" \
      "nubrix_${version}_amd64.deb" "$source" amd64 x86_64 -
    ;;
  pack_whose_rpmbuild_makes_another_rpm)
    cpack_makes "nubrix_${version}_amd64.deb"
    rpmbuild_makes "noarch/nubrix-${version}-1.noarch.rpm"
    SOURCE_DATE_EPOCH=1700000000 pack_sh fail \
      "pack.sh: rpmbuild made $copy/build/pack/rpm/RPMS/noarch/nubrix-${version}-1.noarch.rpm, not nubrix-${version}-1.x86_64.rpm" \
      "nubrix_${version}_amd64.deb" "$source" amd64 x86_64 -
    ;;
  # The tarball and the RPM are each packed where asked for, whether or not the other is: most architectures
  # have a tarball and no RPM.
  pack_of_a_tarball_without_an_rpm)  # and its SBOM, of the tarball made and the archives the link read
    cpack_makes "nubrix_${version}_amd64.deb"
    stage_made_here
    link_reads "$(cc -print-file-name=libc.a)" "$(cc -print-libgcc-file-name)"
    SOURCE_DATE_EPOCH=1700000000 pack_sh pass "" "nubrix_${version}_amd64.deb nubrix-${version}-x86_64-linux.tar.gz" \
      "$source" amd64 - x86_64
    grep -qF "\"checksumValue\": \"$(sha256sum "$tarball" | cut -d' ' -f1)\"" "$sbom" ||
      { echo "FAIL: the SBOM does not give the tarball's sum"; exit 1; }
    grep -qF '"name": "glibc"' "$sbom" || { echo "FAIL: the SBOM does not name glibc, whose libc.a the link read"; exit 1; }
    echo "the SBOM is of the tarball made, and names the C library the link read"
    ;;
  # sbom.sh itself: an archive of a fetched .deb is that package's, at its version, and only the one that holds
  # it as its very path (here beside one holding a longer name and one a name alike but for a dot).
  good_sbom_sh_of_a_fetched_musl)
    musl=usr/lib/x86_64-linux-musl
    fetched_deb a-longer 1 musl "$musl/libc.a.orig"
    fetched_deb a-dot-alike 1 musl "$musl/libcXa"
    fetched_deb musl-dev 1.2.3-0fetched musl "$musl/libc.a"
    link_reads "$copy/build/musl-amd64/sysroot/$musl/libc.a" "$(cc -print-libgcc-file-name)"
    SOURCE_DATE_EPOCH=1700000000 sbom_sh pass
    grep -qF '"referenceLocator": "pkg:deb/debian/musl-dev@1.2.3-0fetched?arch=amd64"' "$sbom_made" ||
      { echo "FAIL: the SBOM does not name the fetched musl-dev"; exit 1; }
    ;;
  good_sbom_sh_of_a_ninja_build)  # whose link command Ninja records, in build.ninja
    command -v ninja >/dev/null || { echo "skipped: ninja is not installed (package ninja-build)"; exit 77; }
    mkdir -p "$copy/build"
    printf '%s\n' 'rule link' "  command = : && printf '%s\\n' $(cc -print-file-name=libc.a) $(cc -print-libgcc-file-name) -o nubrix && :" \
      'build nubrix: link' >"$copy/build/build.ninja"
    SOURCE_DATE_EPOCH=1700000000 sbom_sh pass
    grep -qF '"name": "glibc"' "$sbom_made" || { echo "FAIL: the SBOM does not name glibc, whose libc.a the link read"; exit 1; }
    ;;
  sbom_sh_of_a_ninja_build_without_the_tool)  # Ninja cannot list what builds nubrix
    command -v ninja >/dev/null || { echo "skipped: ninja is not installed (package ninja-build)"; exit 77; }
    mkdir -p "$copy/build"
    printf '%s\n' 'rule copy' '  command = cp $in $out' 'build other: copy other.c' >"$copy/build/build.ninja"
    SOURCE_DATE_EPOCH=1700000000 sbom_sh fail "sbom.sh: ninja cannot list ninja's commands for nubrix in $copy/build"
    ;;
  sbom_sh_of_a_c_library_of_neither)  # a libc.a of a package built from neither musl's source nor glibc's
    fetched_deb libother-dev 1 other usr/lib/x86_64-linux-musl/libc.a
    link_reads "$copy/build/musl-amd64/sysroot/usr/lib/x86_64-linux-musl/libc.a" "$(cc -print-libgcc-file-name)"
    SOURCE_DATE_EPOCH=1700000000 sbom_sh fail \
      "sbom.sh: $copy/build/musl-amd64/sysroot/usr/lib/x86_64-linux-musl/libc.a is of libother-dev, which is neither musl's nor glibc's"
    ;;
  sbom_sh_of_an_archive_no_package_holds)
    : >"$copy/libc.a"
    link_reads "$copy/libc.a" "$(cc -print-libgcc-file-name)"
    SOURCE_DATE_EPOCH=1700000000 sbom_sh fail \
      "sbom.sh: no Debian package holds $copy/libc.a: neither dpkg knows it nor a .deb fetched into $copy/build"
    ;;
  sbom_sh_of_a_link_reading_two_c_libraries)
    : >"$copy/libc.a"
    link_reads "$copy/libc.a" "$(cc -print-file-name=libc.a)" "$(cc -print-libgcc-file-name)"
    SOURCE_DATE_EPOCH=1700000000 sbom_sh fail \
      "sbom.sh: the link of nubrix read more than one libc.a: $(printf '%s\n' "$copy/libc.a" "$(readlink -f "$(cc -print-file-name=libc.a)")" | sort | tr '\n' ' ')"
    ;;
  sbom_sh_of_a_failing_link)
    mkdir -p "$copy/build/CMakeFiles/nubrix.dir"
    echo "echo 'ld: cannot find crt1.o' && false -o nubrix " >"$copy/build/CMakeFiles/nubrix.dir/link.txt"
    SOURCE_DATE_EPOCH=1700000000 sbom_sh fail "sbom.sh: the link of nubrix, run again with --trace, failed"
    ;;
  sbom_sh_of_a_link_of_another_executable)
    mkdir -p "$copy/build/CMakeFiles/nubrix.dir"
    echo "cc main.o -o nubrix_unit_tests" >"$copy/build/CMakeFiles/nubrix.dir/link.txt"
    SOURCE_DATE_EPOCH=1700000000 sbom_sh fail "sbom.sh: $copy/build/CMakeFiles/nubrix.dir/link.txt has no command that links nubrix"
    ;;
  sbom_sh_without_a_time)
    link_reads "$(cc -print-file-name=libc.a)" "$(cc -print-libgcc-file-name)"
    unset SOURCE_DATE_EPOCH
    sbom_sh fail "sbom.sh: SOURCE_DATE_EPOCH is not set"
    ;;
  # A tarball whose SBOM cannot be written is none: the pack stops, and leaves neither.
  pack_whose_link_reads_no_libgcc | pack_without_a_link_command)
    cpack_makes "nubrix_${version}_amd64.deb"
    stage_made_here
    says="sbom.sh: $copy/build/CMakeFiles/nubrix.dir/link.txt is missing, and so is $copy/build/build.ninja: the tool's link command is read from CMake's Makefiles or Ninja's"
    if [ "$row" = pack_whose_link_reads_no_libgcc ]; then
      link_reads "$(cc -print-file-name=libc.a)"
      says="sbom.sh: the link of nubrix read no libgcc.a"
    fi
    SOURCE_DATE_EPOCH=1700000000 pack_sh fail "$says" "nubrix_${version}_amd64.deb" "$source" amd64 - x86_64
    [ ! -e "$sbom" ] || { echo "FAIL: pack.sh left ${sbom##*/}"; exit 1; }
    ;;
  pack_of_an_rpm_without_a_tarball)
    cpack_makes "nubrix_${version}_amd64.deb"
    rpmbuild_makes "x86_64/nubrix-${version}-1.x86_64.rpm"
    SOURCE_DATE_EPOCH=1700000000 pack_sh pass "" "nubrix_${version}_amd64.deb nubrix-${version}-1.x86_64.rpm" \
      "$source" amd64 x86_64 -
    ;;
  # What every check reports of the executable (check_elf, check_runs).
  # A foreign tarball whose executable does not run, and what binfmt_misc's entry for it lacks: here the x86-64
  # tarball packed again as aarch64's, holding a text file for its executable.
  tarball_foreign_without_its_emulator_registered | tarball_foreign_with_an_emulator_without_the_f_flag)
    unpack_tarball
    manifest_edit "s/^tar x86_64 static $top/tar aarch64 static nubrix-$version-aarch64-linux/"
    mv "$tree/$top" "$tree/nubrix-$version-aarch64-linux"
    top=nubrix-$version-aarch64-linux tarball=$out/nubrix-$version-aarch64-linux.tar.gz
    cp "$source/README.md" "$tree/$top/bin/nubrix"
    pack_tarball
    mkdir -p "$copy/binfmt_misc"
    [[ $row != *without_the_f_flag ]] ||
      printf 'enabled\ninterpreter /usr/libexec/qemu-binfmt/aarch64-binfmt-P\nflags: OP\n' >"$copy/binfmt_misc/qemu-aarch64"
    NUBRIX_BINFMT_MISC=$copy/binfmt_misc artefacts static_tarballs
    ;;
  # sign.sh itself: with no key it signs nothing, and an earlier signature goes; with a key gpg cannot use, the
  # build stops, leaving no signature.
  sign_without_a_key | sign_with_a_key_gpg_lacks | sign_without_gpg)
    gnupg_home
    echo "an earlier build's signature" >"$out/SHA256SUMS.asc"
    given="" result=0 says="sign.sh: SHA256SUMS is not signed: no key was given (cmake --preset package -DNUBRIX_SIGNING_KEY=<fingerprint>)"
    path=$PATH
    if [ "$row" != sign_without_a_key ]; then
      throwaway_key maintainer >/dev/null
      given=0123456789ABCDEF0123456789ABCDEF01234567 result=2
      says="sign.sh: gpg could not sign SHA256SUMS with the key $given"
    fi
    if [ "$row" = sign_without_gpg ]; then  # a PATH of the programs sign.sh runs, but gpg
      mkdir -p "$copy/no-gpg"
      for program in rm mktemp mv cat; do ln -s "$(type -P "$program")" "$copy/no-gpg/$program"; done
      path=$copy/no-gpg
      says="sign.sh: gpg is not installed (package gpg), and SHA256SUMS is to be signed with $given"
    fi
    status=0
    output=$(PATH=$path "$(type -P bash)" "$source/packaging/sign.sh" "$out" "$given" 2>&1) || status=$?
    echo "$output"
    echo "--- sign.sh exited with status $status"
    [ "$status" = 0 ] || [ "$result" != 0 ] || { echo "FAIL: sign.sh failed"; exit 1; }
    [ "$status" != 0 ] || [ "$result" = 0 ] || { echo "FAIL: sign.sh succeeded"; exit 1; }
    [ "$(tail -n 1 <<<"$output")" = "$says" ] || { echo "FAIL: sign.sh did not end saying '$says'"; exit 1; }
    [ ! -e "$out/SHA256SUMS.asc" ] || { echo "FAIL: sign.sh left SHA256SUMS.asc"; exit 1; }
    echo "sign.sh ended as it must, leaving no signature"
    ;;
  # source.sh's answer for a tree.
  good_state_of_an_unpacked_tree_of_one_file | good_state_of_an_unpacked_tree_without_its_file | \
    good_state_of_an_unpacked_tree_with_a_file_more)
    # its stamp lists one regular file and a link: clean, or modified with the file gone, where no file is
    # left to stat and sum, or clean with a file that is not the commit's beside them (a build folder); source.sh
    # says nothing on its standard error and leaves its standard input unread
    small_repo
    bash "$source/packaging/source.sh" tarball "$copy/repo" 0.0 "$copy/one.tar.gz"
    mkdir -p "$copy/unpacked"
    tar -xzf "$copy/one.tar.gz" -C "$copy/unpacked" --strip-components=1
    expected=clean
    case $row in
      *_without_its_file) rm "$copy/unpacked/file" && expected=modified ;;
      *_with_a_file_more) mkdir "$copy/unpacked/build" && echo more >"$copy/unpacked/build/more" ;;
    esac
    { state=$(bash "$source/packaging/source.sh" state "$copy/unpacked" 2>"$copy/state.err") && unread=$(cat); } <<<input
    echo "source.sh state: $state"
    [[ $state == *" $expected stamp" ]] || { echo "FAIL: the unpacked tree is not $expected"; exit 1; }
    [ ! -s "$copy/state.err" ] || { echo "FAIL: source.sh state said: $(cat "$copy/state.err")"; exit 1; }
    [ "$unread" = input ] || { echo "FAIL: source.sh state read its standard input"; exit 1; }
    ;;
  good_state_of_a_checkout_with_an_untracked_file | good_state_of_a_modified_checkout)
    # a file that is not the commit's leaves a checkout clean; a change to one of the commit's makes it
    # modified, and its source tarball is of the commit all the same
    small_repo
    expected=clean
    if [ "$row" = good_state_of_a_modified_checkout ]; then
      echo changed >"$copy/repo/file" && expected=modified
    else
      mkdir "$copy/repo/build" && echo more >"$copy/repo/build/more"
    fi
    state=$(bash "$source/packaging/source.sh" state "$copy/repo")
    echo "source.sh state: $state"
    [[ $state == *" $expected git" ]] || { echo "FAIL: the checkout is not $expected"; exit 1; }
    bash "$source/packaging/source.sh" tarball "$copy/repo" 0.0 "$copy/out.tar.gz"
    [ "$(tar -tzf "$copy/out.tar.gz" | LC_ALL=C sort | paste -sd ' ')" = "nubrix-0.0/ nubrix-0.0/file nubrix-0.0/link nubrix-0.0/source-stamp" ] &&
      [ "$(tar -xzOf "$copy/out.tar.gz" nubrix-0.0/file)" = '$Format:%H$' ] ||
      { echo "FAIL: the source tarball is not of the commit: $(tar -tzf "$copy/out.tar.gz" | paste -sd ' ')"; exit 1; }
    echo "the source tarball holds the commit's files"
    ;;
  # source.sh's own refusals: of a tree that is no source tree, and of what git archive would make otherwise.
  usage_of_source_sh)  # of an unknown command, and of none: its usage on standard error, and status 2
    usage="usage: source.sh state|epoch SOURCE_DIR, or source.sh tarball SOURCE_DIR VERSION OUT_FILE"
    for arguments in "unknown $copy" ""; do
      read -ra given <<<"$arguments"
      status=0
      said=$(bash "$source/packaging/source.sh" "${given[@]}" 2>&1 >/dev/null) || status=$?
      echo "source.sh given '${given[*]}': status $status, on standard error: $said"
      [ "$status:$said" = "2:$usage" ] ||
        { echo "FAIL: source.sh ${given[*]} did not refuse with its usage and status 2"; exit 1; }
    done
    ;;
  # source_rpm.sh's refusals: rpmbuild failing after writing the source RPM, or making one of another name.
  source_rpm_whose_rpmbuild_fails)
    rpmbuild_makes_srpm "nubrix-$version-1.src.rpm" 1
    source_rpm_sh "rpmbuild: wrote nubrix-$version-1.src.rpm, status 1"
    ;;
  source_rpm_whose_rpmbuild_makes_another)
    rpmbuild_makes_srpm nubrix-0.0-1.src.rpm 0
    source_rpm_sh "source_rpm.sh: rpmbuild made $copy/srpm-work/SRPMS/nubrix-0.0-1.src.rpm, not nubrix-$version-1.src.rpm"
    ;;
  source_state_of_no_source_tree)
    mkdir -p "$copy/nothing"
    source_sh state "$copy/nothing"
    ;;
  source_state_of_a_stamp_without_a_time | source_state_of_a_stamp_without_a_commit)
    mkdir -p "$copy/unpacked"
    tar -xzf "$src" -C "$copy/unpacked" --strip-components=1
    sed -i "/^${row##*_} /d" "$copy/unpacked/source-stamp"
    source_sh state "$copy/unpacked"
    ;;
  source_tarball_of_a_modified_unpacked_tree)
    mkdir -p "$copy/unpacked"
    tar -xzf "$src" -C "$copy/unpacked" --strip-components=1
    echo "and more" >>"$copy/unpacked/LICENSE"
    source_sh tarball "$copy/unpacked" "$version" "$copy/again.tar.gz"
    ;;
  source_tarball_of_an_unpacked_tree_with_a_mode_changed)  # the bytes are the commit's
    mkdir -p "$copy/unpacked"
    tar -xzf "$src" -C "$copy/unpacked" --strip-components=1
    chmod +x "$copy/unpacked/LICENSE"
    source_sh tarball "$copy/unpacked" "$version" "$copy/again.tar.gz"
    ;;
  source_tarball_of_an_export_ignored_file)
    small_repo '.gitattributes' 'file export-ignore'
    source_sh tarball "$copy/repo" 0.0 "$copy/out.tar.gz"
    ;;
  source_tarball_of_an_export_substituted_file)
    small_repo '.gitattributes' 'file export-subst'
    source_sh tarball "$copy/repo" 0.0 "$copy/out.tar.gz"
    ;;
  source_tarball_of_a_name_with_a_leading_blank)
    small_repo ' file' 'one'
    source_sh tarball "$copy/repo" 0.0 "$copy/out.tar.gz"
    ;;
  source_tarball_whose_archive_changes_a_link)  # git, but for an archive whose link points elsewhere
    small_repo link
    fake_archive 'ln -sfn elsewhere "$tree/link"'
    source_sh tarball "$copy/repo" 0.0 "$copy/out.tar.gz"
    ;;
  source_tarball_of_a_submodule)  # a gitlink, and an archive that holds a file in its place
    small_repo
    git -C "$copy/repo" update-index --add --cacheinfo "160000,$(git -C "$copy/repo" rev-parse HEAD),sub"
    git -C "$copy/repo" -c user.name=t -c user.email=t@example.org commit -q -m sub
    fake_archive 'rmdir "$tree/sub" && echo sub >"$tree/sub"'
    source_sh tarball "$copy/repo" 0.0 "$copy/out.tar.gz"
    ;;
  *)
    echo "unknown row: $row" >&2
    exit 2
    ;;
esac
