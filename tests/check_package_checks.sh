#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Self-tests of the package checks (packaging/check_artefacts.sh, check_reproducible.sh, source.sh) and of
# packaging/pack.sh's clean-up, without the whole multi-architecture build:
#   setup BUILD SOURCE VERSION WORK   packs this build's tool with pack.sh into WORK/good: a .deb, an RPM and a
#                                     tarball for amd64 (x86_64), the source tarball of SOURCE's commit and its
#                                     source RPM, their manifest, source-states and SHA256SUMS
#   ROW SOURCE VERSION WORK           one row of the table below, on a copy of WORK/good
# Each good_ row feeds a check good artefacts, which it must pass; every other row feeds it a copy tampered
# one way, which must fail it with the reason tests/check_failures.txt gives the row (tests/expect_check.sh).
# The reproducibility check is given a small git repository, its source tarball and a stand-in for cmake, so
# that its "second build" takes no time; what the stand-in writes depends on the row. The source RPM's
# rebuild is given a stand-in for rpmbuild that "rebuilds" the fixture's RPM, tampered as the row says.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
expect=("bash" "$here/expect_check.sh")

# Skipped, with the reason, where a program the packaging needs is missing.
for program in dpkg-deb rpmbuild rpm2cpio cpio lintian rpmlint git; do
  command -v "$program" >/dev/null || { echo "skipped: $program is not installed (see .ci/run's packages)"; exit 77; }
done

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
  touch "$good/manifest/source-tarball/pack-started"
  bash "$source/packaging/source.sh" tarball "$source" "$version" "$good/out/nubrix-$version.tar.gz"
  SOURCE_DATE_EPOCH=1700000000 bash "$source/packaging/source_rpm.sh" "$good/source-recipe" "$good/out" "$source" \
    "$version" "$good/manifest/srpm"
  printf '%s\n' "deb amd64 static nubrix_${version}_amd64.deb" "rpm x86_64 static nubrix-${version}-1.x86_64.rpm" \
    "tar x86_64 static nubrix-${version}-x86_64-linux.tar.gz" "source - - nubrix-$version.tar.gz" \
    "srpm src - nubrix-$version-1.src.rpm" >"$good/manifest/artefacts.txt"
  (cd "$good/out" && awk '{ print $4 }' "$good/manifest/artefacts.txt" | LC_ALL=C sort | xargs sha256sum >SHA256SUMS)
  # Older than every artefact, as a sub-build's source-state and the pack-started files are.
  touch -d '@1700000000' "$good/manifest/amd64/source-state" "$good/manifest/source-tarball/pack-started" \
    "$good/manifest/srpm/pack-started"
  ls -l "$good/out"
  exit 0
fi

row=$1 source=$2 version=$3 work=$4
export NUBRIX_VERSION=$version
copy=$work/$row
rm -rf "$copy"
cp -a "$work/good" "$copy"
out=$copy/out manifest=$copy/manifest/artefacts.txt
deb=$out/nubrix_${version}_amd64.deb
rpm=$out/nubrix-${version}-1.x86_64.rpm
tarball=$out/nubrix-${version}-x86_64-linux.tar.gz
top=nubrix-$version-x86_64-linux
src=$out/nubrix-$version.tar.gz
srpm=$out/nubrix-$version-1.src.rpm
mkdir -p "$copy/bin"
# artefacts CHECK [SOURCE_DIR]: the check, on the copy, fails with this row's reason; passes for a good_ row.
artefacts() {
  local verdict=fail
  [[ $row != good_* ]] || verdict=pass
  PATH=$copy/bin:$PATH "${expect[@]}" "$verdict" "row:$row" bash "$source/packaging/check_artefacts.sh" "$manifest" \
    "$out" "${2:-$source}" "$version" "$1"
}
# resum: writes SHA256SUMS again over the tampered artefacts, as a pack that went wrong would.
resum() { (cd "$out" && awk '{ print $2 }' SHA256SUMS | xargs sha256sum >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS); }
# set_byte FILE OFFSET VALUE: one byte of FILE replaced.
set_byte() { printf '%b' "$(printf '\\%03o' "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
# stand_in NAME SCRIPT: a program NAME first in the checks' PATH, running the shell text SCRIPT.
stand_in() { printf '#!/bin/bash\n%s\n' "$2" >"$copy/bin/$1" && chmod +x "$copy/bin/$1"; }
# rpmlint_says SUMMARY: rpmlint's report on anything is one package without finding and this summary line.
rpmlint_says() { stand_in rpmlint "echo 'nubrix.x86_64: I: checked'; echo '$1'"; }
# gzip_with_a_name TAR OUT: TAR compressed with its name stored, and no time: gzip stores a file's time of 0
# as none (and warns, status 2, that it is out of range).
gzip_with_a_name() {
  touch -d @0 "$1"
  gzip -9 -N -c "$1" >"$2" 2>/dev/null || [ $? = 2 ]
}
# A static executable that asks for a loader all the same (PT_INTERP) and names no library (no DT_NEEDED).
loader_alone() {
  printf 'void _start(void) { for (;;) {} }\n' >"$copy/start.c"
  cc -nostdlib -fPIE -pie -Wl,--dynamic-linker=/lib64/ld-linux-x86-64.so.2 -Wl,-z,now "$copy/start.c" -o "$copy/$1"
}

# The binary tarball unpacked in TREE, and packed again as pack.sh packs it, the options given last.
tree=$copy/tree
unpack_tarball() { mkdir -p "$tree" && tar -xzf "$tarball" -C "$tree"; }
pack_tarball() {
  local owners=(--owner=0 --group=0 --numeric-owner)
  [[ " $* " != *" --owner="* ]] || owners=()
  tar --sort=name "${owners[@]}" --mtime=@1700000000 --mode=u+rwX,go=rX --format=gnu "$@" \
    -C "$tree" -cf - "$top" | gzip -9n >"$tarball"
  resum
}
# retar OPTION...: packs the tarball's tree again as pack.sh does, but for the options given.
retar() {
  unpack_tarball
  [ -z "${replacement:-}" ] || cp "$replacement" "$tree/$top/bin/nubrix"
  pack_tarball "$@"
}
# The source tarball unpacked in SOURCE_TREE, and packed again as source.sh packs it, the options given last.
source_tree=$copy/source-tree
unpack_source() { mkdir -p "$source_tree" && tar -xzf "$src" -C "$source_tree"; }
pack_source() {
  local time
  time=$(awk '$1 == "time" { print $2 }' "$source_tree/nubrix-$version/source-stamp")
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$time" --format=gnu "$@" -C "$source_tree" \
    -cf - "nubrix-$version" | gzip -9n >"$src"
  resum
}
# rerpm SED_SCRIPT: the binary RPM built again as pack.sh builds it, from the stage in STAGE and the recipe
# changed by SED_SCRIPT.
rerpm() {
  local top=$copy/rpmbuild
  sed -e "$1" "$copy/recipe" >"$copy/recipe.changed"
  mkdir -p "$top/tmp"
  SOURCE_DATE_EPOCH=1700000000 rpmbuild -bb --quiet --target x86_64 --define "_topdir $top" --define "_tmppath $top/tmp" \
    --define "_dbpath $top/rpmdb" --define "nubrix_stage $copy/stage" --define "nubrix_source $source" \
    "$copy/recipe.changed" >"$copy/rpmbuild.log" 2>&1 || { cat "$copy/rpmbuild.log"; exit 1; }
  mv "$top/RPMS/x86_64/${rpm##*/}" "$rpm"
  resum
}
# The source RPM's rebuild "rebuilds" REBUILT (the fixture's RPM by default) into rpmbuild's _topdir, and
# says what %check's CTest would have said: REBUILD_LOG.
rebuild() {
  export REBUILT=${REBUILT:-$rpm} REBUILD_NAME=${REBUILD_NAME:-${rpm##*/}}
  export REBUILD_LOG=${REBUILD_LOG-"100% tests passed, 0 tests failed out of 42"}
  stand_in rpmbuild '[ "$1" = --rebuild ] || exit 2
while [ "$1" != --define ]; do shift; done
top=${2#_topdir }
mkdir -p "$top/RPMS/x86_64" && cp "$REBUILT" "$top/RPMS/x86_64/$REBUILD_NAME" && echo "$REBUILD_LOG"'
  artefacts source_rpm_rebuild
}

# The reproducibility check's inputs: a repository of one commit, its source tarball, the state pack.sh writes
# (from source.sh's answer, as pack.sh does), and the first build's SHA256SUMS. The stand-in for cmake "builds"
# a SHA256SUMS from the time it is given or finds in the unpacked tarball's stamp, as pack.sh does; FAKE_BUILD
# makes it build otherwise. With TARBALL_OF=other, the tarball is of another commit than the one the
# artefacts are of; with MODIFIED=yes, the tree's file is changed before pack.sh asks for its state.
reproducible() {
  local verdict=$1 epoch=$2 repo=$copy/repo state commit
  mkdir -p "$repo" "$copy/first"
  git -C "$repo" init -q
  echo one >"$repo/file"
  git -C "$repo" add file
  GIT_COMMITTER_DATE='@1600000000 +0000' git -C "$repo" -c user.name=t -c user.email=t@example.org commit -q -m one
  bash "$source/packaging/source.sh" tarball "$repo" 0.0 "$copy/nubrix-0.0.tar.gz"
  if [ "${TARBALL_OF:-}" = other ]; then
    echo two >"$repo/file"
    GIT_COMMITTER_DATE='@1600000000 +0000' git -C "$repo" -c user.name=t -c user.email=t@example.org commit -q -am two
  fi
  [ "${MODIFIED:-}" != yes ] || echo changed >"$repo/file"
  read -r _ commit state _ < <(bash "$source/packaging/source.sh" state "$repo")
  [ "$epoch" != commit ] || epoch=1600000000
  echo "$epoch $commit $state" >"$copy/state"
  echo "$epoch  nubrix.deb" >"$copy/first/SHA256SUMS"
  cat >"$copy/bin/cmake" <<'STAND_IN'
#!/bin/sh
[ "$1" = --build ] || exit 0
time=$(bash "$SOURCE_SH" epoch .)
case ${FAKE_BUILD:-} in
  clock) time=${SOURCE_DATE_EPOCH:-$(date +%s)} ;;     # finds no time of its own: takes the clock's
  elsewhere) time="$time $PWD" ;;                        # records where it was built
  in-place) mkdir -p build && ln -s "$FIRST" build/package && exit 0 ;;  # writes where the first build did
esac
mkdir -p build/package
echo "$time  nubrix.deb" >build/package/SHA256SUMS
STAND_IN
  chmod +x "$copy/bin/cmake"
  FIRST=$copy/first SOURCE_SH=$source/packaging/source.sh PATH=$copy/bin:$PATH "${expect[@]}" "$verdict" "row:$row" \
    bash "$source/packaging/check_reproducible.sh" "$repo" "$copy/first" "$copy/state" "Self Test" \
    "$copy/nubrix-0.0.tar.gz"
}

case $row in
  good_debian_packages | good_rpm_packages | good_static_tarballs | good_source_tarball | good_source_rpm | \
    good_one_version | good_sha256sums)
    artefacts "${row#good_}"
    ;;
  # The static tarballs.
  tarball_owner_names)  # the numbers are 0/0, but the names of the builder's user and group are stored
    retar --owner=builder:0 --group=staff:0
    artefacts static_tarballs
    ;;
  tarball_owned_by_a_user)
    retar --owner=1000 --group=1000 --numeric-owner
    artefacts static_tarballs
    ;;
  tarball_member_a_minute_late)  # the same day, the same hour
    retar --mtime=@1700000060
    artefacts static_tarballs
    ;;
  tarball_executable_needs_a_loader)  # a conventional dynamic executable where the static one belongs
    replacement=$(type -P true) retar
    artefacts static_tarballs
    ;;
  tarball_executable_asks_for_a_loader_alone)
    loader_alone interp
    replacement=$copy/interp retar
    artefacts static_tarballs
    ;;
  tarball_gzip_stores_a_name)  # and no time: a file of time 0, which gzip stores as none
    gunzip -c "$tarball" >"$copy/${top}.tar"
    gzip_with_a_name "$copy/${top}.tar" "$tarball"
    resum
    artefacts static_tarballs
    ;;
  tarball_gzip_stores_a_time)  # the header's MTIME, which no decompressor reads
    set_byte "$tarball" 5 1
    resum
    artefacts static_tarballs
    ;;
  tarball_man_page_of_a_wrong_version)
    unpack_tarball
    page=$tree/$top/share/man/man1/nubrix.1.gz
    zcat "$page" | sed "s/\"nubrix $version\"/\"nubrix $version.1\"/" | gzip -9n >"$page.new"
    mv "$page.new" "$page"
    pack_tarball
    artefacts one_version
    ;;
  # The source tarball.
  source_tarball_stamp_of_another_commit)
    unpack_source
    sed -i 's/^commit .*/commit 0123456789abcdef0123456789abcdef01234567/' "$source_tree/nubrix-$version/source-stamp"
    pack_source
    artefacts source_tarball
    ;;
  source_tarball_gzip_stores_a_name)
    gunzip -c "$src" >"$copy/nubrix-$version.tar"
    gzip_with_a_name "$copy/nubrix-$version.tar" "$src"
    resum
    artefacts source_tarball
    ;;
  source_tarball_member_a_minute_late)
    unpack_source
    time=$(awk '$1 == "time" { print $2 }' "$source_tree/nubrix-$version/source-stamp")
    pack_source --mtime="@$((time + 60))"
    artefacts source_tarball
    ;;
  # The RPMs.
  rpm_rpmlint_counts_ten_errors)
    rpmlint_says ' 1 packages and 0 specfiles checked; 10 errors, 0 warnings, 10 badness; has taken 0.1 s'
    artefacts rpm_packages
    ;;
  deb_of_a_wrong_version)
    dpkg-deb -R "$deb" "$copy/deb"
    sed -i "s/^Version: .*/Version: $version.1/" "$copy/deb/DEBIAN/control"
    dpkg-deb --root-owner-group -Zxz -b "$copy/deb" "$deb" >/dev/null
    resum
    artefacts one_version
    ;;
  # SHA256SUMS.
  one_changed_byte)  # after SHA256SUMS was written
    size=$(stat -c %s "$deb")
    byte=$(od -An -tu1 -j $((size / 2)) -N1 "$deb" | tr -d ' ')
    set_byte "$deb" $((size / 2)) $(((byte + 1) % 256))
    artefacts sha256sums
    ;;
  stale_artefact)  # left by an earlier pack, older than this one's source-state, SHA256SUMS written over it again
    touch -d '@1600000000' "$tarball"
    artefacts sha256sums
    ;;
  stale_artefacts_after_a_failed_pack)  # pack.sh removes its old artefacts before it packs: a failed pack leaves none
    mkdir -p "$copy/build"
    stand_in cpack 'echo "cpack: failed on purpose" >&2; exit 1'
    if PATH=$copy/bin:$PATH SOURCE_DATE_EPOCH=1700000000 bash "$source/packaging/pack.sh" "$copy/build" "$out" \
      "$source" "$version" amd64 x86_64 x86_64 "$copy/recipe"; then
      echo "FAIL: pack.sh succeeded with a failing cpack"
      exit 1
    fi
    left=$(find "$out" -name '*.deb' -o -name '*x86_64.rpm' -o -name '*linux.tar.gz')
    [ -z "$left" ] || { echo "FAIL: a failed pack left $left for the checks to take for new"; exit 1; }
    echo "a failed pack left no artefact behind"
    ;;
  # The reproducibility check (and source.sh's answer for the tree, which it is given).
  reproducible_of_the_commits_time) reproducible pass commit ;;
  reproducible_of_a_given_time) reproducible pass 1234567890 ;;
  reproducible_differs) FAKE_BUILD=elsewhere reproducible fail commit ;;
  # The second build must find the commit's time itself, as the first did; handed it, a build that cannot
  # would pass.
  reproducible_handed_the_time) FAKE_BUILD=clock reproducible fail commit ;;
  reproducible_compared_with_itself) FAKE_BUILD=in-place reproducible fail commit ;;
  reproducible_on_a_modified_tree) MODIFIED=yes reproducible fail commit ;;
  reproducible_from_another_commits_tarball) TARBALL_OF=other reproducible fail commit ;;
  *)
    echo "unknown row: $row" >&2
    exit 2
    ;;
esac
