#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Self-tests of the package checks (packaging/check_artefacts.sh and check_reproducible.sh) and of
# packaging/pack.sh's clean-up, without the whole multi-architecture build:
#   setup BUILD SOURCE VERSION WORK   packs this build's tool with pack.sh into WORK/good: a .deb, an RPM and a
#                                     tarball for amd64 (x86_64), their manifest, source-state and SHA256SUMS
#   ROW SOURCE VERSION WORK           one row of the table below, on a copy of WORK/good
# Each row feeds a check good artefacts, which it must pass, or a copy tampered one way, which must fail it
# for the reason the row names (tests/expect_check.sh). The reproducibility check is given a small git
# repository, its source tarball and a stand-in for cmake, so that its "second build" takes no time; what the
# stand-in writes depends on the row.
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
  mkdir -p "$good/out" "$good/manifest/amd64"
  sed -e "s/@PROJECT_VERSION@/$version/g" -e "s/@NUBRIX_PACKAGE_MAINTAINER@/Self Test <self-test@example.org>/g" \
    "$source/packaging/nubrix.rpm.in" >"$good/recipe"
  SOURCE_DATE_EPOCH=1700000000 bash "$source/packaging/pack.sh" "$build" "$good/out" "$source" "$version" amd64 x86_64 \
    x86_64 "$good/recipe"
  mv "$build/source-state" "$good/manifest/amd64/source-state"
  printf '%s\n' "deb amd64 static nubrix_${version}_amd64.deb" "rpm x86_64 static nubrix-${version}-1.x86_64.rpm" \
    "tar x86_64 static nubrix-${version}-x86_64-linux.tar.gz" >"$good/manifest/artefacts.txt"
  (cd "$good/out" && awk '{ print $4 }' "$good/manifest/artefacts.txt" | LC_ALL=C sort | xargs sha256sum >SHA256SUMS)
  # Older than every artefact, as a sub-build's source-state is.
  touch -d '@1700000000' "$good/manifest/amd64/source-state"
  ls -l "$good/out"
  exit 0
fi

row=$1 source=$2 version=$3 work=$4
copy=$work/$row
rm -rf "$copy"
cp -a "$work/good" "$copy"
out=$copy/out manifest=$copy/manifest/artefacts.txt
deb=$out/nubrix_${version}_amd64.deb
tarball=$out/nubrix-${version}-x86_64-linux.tar.gz
top=nubrix-$version-x86_64-linux
artefacts() { "${expect[@]}" "$1" "$2" bash "$source/packaging/check_artefacts.sh" "$manifest" "$out" "$source" "$version" "$3"; }
# resum: writes SHA256SUMS again over the tampered artefacts, as a pack that went wrong would.
resum() { (cd "$out" && awk '{ print $2 }' SHA256SUMS | xargs sha256sum >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS); }

# retar OPTION...: packs the tarball's tree again as pack.sh does, but for the options given.
retar() {
  local tree=$copy/tree
  mkdir -p "$tree"
  tar -xzf "$tarball" -C "$tree"
  [ -z "${replacement:-}" ] || cp "$replacement" "$tree/$top/bin/nubrix"
  tar --sort=name --mtime=@1700000000 --mode=u+rwX,go=rX --format=gnu "$@" -C "$tree" -cf - "$top" | gzip -9n >"$tarball"
  resum
}

# The reproducibility check's inputs: a repository of one commit, its source tarball, the state pack.sh would
# have written, and the first build's SHA256SUMS. The stand-in for cmake "builds" a SHA256SUMS from the time
# it is given or finds in the unpacked tarball's stamp, as pack.sh does; FAKE_BUILD makes it build otherwise.
# With TARBALL_OF=other, the tarball is of another commit than the one the artefacts are of.
reproducible() {
  local verdict=$1 reason=$2 epoch=$3 state=${4:-clean} repo=$copy/repo commit
  mkdir -p "$repo" "$copy/bin" "$copy/first"
  git -C "$repo" init -q
  echo one >"$repo/file"
  git -C "$repo" add file
  GIT_COMMITTER_DATE='@1600000000 +0000' git -C "$repo" -c user.name=t -c user.email=t@example.org commit -q -m one
  bash "$source/packaging/source.sh" tarball "$repo" 0.0 "$copy/nubrix-0.0.tar.gz"
  if [ "${TARBALL_OF:-}" = other ]; then
    echo two >"$repo/file"
    GIT_COMMITTER_DATE='@1600000000 +0000' git -C "$repo" -c user.name=t -c user.email=t@example.org commit -q -am two
  fi
  commit=$(git -C "$repo" rev-parse HEAD)
  [ "$epoch" != commit ] || epoch=1600000000
  echo "$epoch $commit $state" >"$copy/state"
  echo "$epoch  nubrix.deb" >"$copy/first/SHA256SUMS"
  cat >"$copy/bin/cmake" <<'EOF'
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
EOF
  chmod +x "$copy/bin/cmake"
  FIRST=$copy/first SOURCE_SH=$source/packaging/source.sh PATH=$copy/bin:$PATH "${expect[@]}" "$verdict" "$reason" \
    bash "$source/packaging/check_reproducible.sh" "$repo" "$copy/first" "$copy/state" "Self Test" \
    "$copy/nubrix-0.0.tar.gz"
}

case $row in
  good_debian_packages | good_rpm_packages | good_static_tarballs | good_one_version | good_sha256sums)
    artefacts pass "" "${row#good_}"
    ;;
  tarball_owner_names)  # the numbers are 0/0, but the names of the builder's user and group are stored
    retar --owner=builder:0 --group=staff:0
    artefacts fail "members carry the owner and group names" static_tarballs
    ;;
  tarball_owned_by_a_user)
    retar --owner=1000 --group=1000 --numeric-owner
    artefacts fail "is owned by 1000/1000, not 0/0" static_tarballs
    ;;
  tarball_executable_needs_a_loader)  # a conventional dynamic executable where the static one belongs
    replacement=$(type -P true) retar --owner=0 --group=0 --numeric-owner
    artefacts fail "meant to be static, but needs" static_tarballs
    ;;
  deb_of_a_wrong_version)
    dpkg-deb -R "$deb" "$copy/deb"
    sed -i "s/^Version: .*/Version: $version.1/" "$copy/deb/DEBIAN/control"
    dpkg-deb --root-owner-group -Zxz -b "$copy/deb" "$deb" >/dev/null
    resum
    artefacts fail "Version is $version.1" one_version
    ;;
  tarball_man_page_of_a_wrong_version)
    tree=$copy/tree
    mkdir -p "$tree"
    tar -xzf "$tarball" -C "$tree"
    page=$tree/$top/share/man/man1/nubrix.1.gz
    zcat "$page" | sed "s/\"nubrix $version\"/\"nubrix $version.1\"/" | gzip -9n >"$page.new"
    mv "$page.new" "$page"
    tar --sort=name --mtime=@1700000000 --owner=0 --group=0 --numeric-owner --format=gnu -C "$tree" -cf - "$top" |
      gzip -9n >"$tarball"
    resum
    artefacts fail "the man page's footer says version '$version.1'" one_version
    ;;
  one_changed_byte)  # after SHA256SUMS was written
    size=$(stat -c %s "$deb")
    byte=$(od -An -tu1 -j $((size / 2)) -N1 "$deb" | tr -d ' ')
    printf '%b' "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$deb" bs=1 seek=$((size / 2)) conv=notrunc status=none
    artefacts fail "artefacts do not match SHA256SUMS" sha256sums
    ;;
  stale_artefact)  # left by an earlier pack, older than this one's source-state, SHA256SUMS written over it again
    touch -d '@1600000000' "$tarball"
    artefacts fail "older than its pack, left from an earlier one" sha256sums
    ;;
  stale_artefacts_after_a_failed_pack)  # pack.sh removes its old artefacts before it packs: a failed pack leaves none
    mkdir -p "$copy/bin" "$copy/build"
    printf '#!/bin/sh\necho "cpack: failed on purpose" >&2\nexit 1\n' >"$copy/bin/cpack"
    chmod +x "$copy/bin/cpack"
    if PATH=$copy/bin:$PATH SOURCE_DATE_EPOCH=1700000000 bash "$source/packaging/pack.sh" "$copy/build" "$out" \
      "$source" "$version" amd64 x86_64 x86_64 "$copy/recipe"; then
      echo "FAIL: pack.sh succeeded with a failing cpack"
      exit 1
    fi
    left=$(find "$out" -name '*.deb' -o -name '*.rpm' -o -name '*.tar.gz')
    [ -z "$left" ] || { echo "FAIL: a failed pack left $left for the checks to take for new"; exit 1; }
    echo "a failed pack left no artefact behind"
    ;;
  reproducible_of_the_commits_time) reproducible pass "" commit ;;
  reproducible_of_a_given_time) reproducible pass "" 1234567890 ;;
  reproducible_differs) FAKE_BUILD=elsewhere reproducible fail "differ between" commit ;;
  # The second build must find the commit's time itself, as the first did; handed it, a build that cannot
  # would pass.
  reproducible_handed_the_time) FAKE_BUILD=clock reproducible fail "differ between" commit ;;
  reproducible_compared_with_itself) FAKE_BUILD=in-place reproducible fail "compares the artefacts with themselves" commit ;;
  reproducible_of_a_modified_tree) reproducible fail "not of one commit" commit modified ;;
  reproducible_from_another_commits_tarball) TARBALL_OF=other reproducible fail "not of" commit ;;
  *)
    echo "unknown row: $row" >&2
    exit 2
    ;;
esac
