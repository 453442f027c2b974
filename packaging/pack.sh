#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Packs one architecture's build of the tool into the release directory: its Debian package, and where
# asked, its RPM and its static tarball. Run by packaging/CMakeLists.txt as the last step of each
# architecture's sub-build; every file time comes from SOURCE_DATE_EPOCH, or else from the commit's time
# (git's, or the source stamp's in an unpacked source tarball), so that two builds of one commit give the
# same bytes.
# usage: pack.sh BUILD_DIR OUT_DIR SOURCE_DIR VERSION DEB_ARCH [RPM_ARCH|-] [TAR_ARCH|-] [RPM_RECIPE]
set -euo pipefail
build=$1 out=$2 source=$3 version=$4 deb_arch=$5 rpm_arch=${6:--} tar_arch=${7:--} recipe=${8:-}
# A pack that fails, even one that refuses before it begins, leaves none of its artefacts behind for the
# checks to take for new ones.
rm -f "$out/nubrix_${version}_${deb_arch}.deb" "$out/nubrix-${version}-1.${rpm_arch}.rpm" \
  "$out/nubrix-${version}-${tar_arch}-linux.tar.gz" "$out/nubrix-${version}-${tar_arch}-linux.spdx.json"

# What is packed, for the reproducibility check to build the same again: the time, the commit, and whether
# the commit's files were changed (packaging/source.sh: from git, or from an unpacked tarball's stamp).
if source_state=$(bash "$(dirname "$0")/source.sh" state "$source"); then
  read -r commit_time commit state _ <<<"$source_state"
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$commit_time}
elif [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  commit=none state=unknown
else
  echo "pack.sh: set SOURCE_DATE_EPOCH, or build a git checkout or an unpacked source tarball" >&2
  exit 1
fi
export SOURCE_DATE_EPOCH
work=$build/pack
rm -rf "$work"
mkdir -p "$work" "$out"
echo "$SOURCE_DATE_EPOCH $commit $state" >"$build/source-state"

# The Debian package, named by CPack from the Architecture field that configure chose for the target.
deb=nubrix_${version}_${deb_arch}.deb
(cd "$build" && rm -f nubrix_*.deb && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
[ -f "$build/$deb" ] || {
  echo "pack.sh: cpack made $(cd "$build" && echo nubrix_*.deb), not $deb" >&2
  exit 1
}
mv "$build/$deb" "$out/$deb"

[ "$rpm_arch" != - ] || [ "$tar_arch" != - ] || exit 0
# The tree the package installs, stripped by the target's strip; the RPM and the tarball take their files
# from it, each in its own layout. File times are set to SOURCE_DATE_EPOCH: rpm can only lower later ones.
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr --strip >/dev/null
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

if [ "$rpm_arch" != - ]; then
  # Everything rpmbuild writes stays in $top: its scripts' temporary files (by default in /var/tmp) and the
  # package database it consults (by default the user's, ~/.rpmdb on Debian).
  top=$work/rpm
  mkdir -p "$top/tmp"
  rpmbuild -bb --quiet --target "$rpm_arch" --define "_topdir $top" --define "_tmppath $top/tmp" \
    --define "_dbpath $top/rpmdb" --define "nubrix_stage $stage" --define "nubrix_source $source" "$recipe" \
    >"$work/rpmbuild.log" 2>&1 || { cat "$work/rpmbuild.log"; exit 1; }
  rpm=nubrix-${version}-1.${rpm_arch}.rpm
  [ -f "$top/RPMS/$rpm_arch/$rpm" ] || {
    echo "pack.sh: rpmbuild made $(find "$top/RPMS" -name '*.rpm'), not $rpm" >&2
    exit 1
  }
  mv "$top/RPMS/$rpm_arch/$rpm" "$out/$rpm"
fi

if [ "$tar_arch" != - ]; then
  # A prefix tree: unpacked with --strip-components=1 into /usr/local, or run where it lies.
  name=nubrix-${version}-${tar_arch}-linux
  root=$work/tar/$name
  install -Dm 0755 "$stage/usr/bin/nubrix" "$root/bin/nubrix"
  install -Dm 0644 "$stage/usr/share/man/man1/nubrix.1.gz" "$root/share/man/man1/nubrix.1.gz"
  install -Dm 0644 "$source/completion/nubrix.bash" "$root/share/bash-completion/completions/nubrix"
  install -Dm 0644 "$source/completion/_nubrix" "$root/share/zsh/site-functions/_nubrix"
  install -Dm 0644 "$source/completion/nubrix.fish" "$root/share/fish/vendor_completions.d/nubrix.fish"
  install -Dm 0644 "$source/LICENSE" "$root/LICENSE"
  install -Dm 0644 "$source/README.md" "$root/README.md"
  install -Dm 0644 "$source/NEWS" "$root/NEWS"
  # Members in name order, owned by root with no names, one time, modes whatever the umask; gzip -n stores
  # neither the name nor a time.
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" --mode=u+rwX,go=rX \
    --format=gnu -C "$work/tar" -cf - "$name" | gzip -9n >"$out/$name.tar.gz"
  # Its SBOM: the musl (or glibc) and libgcc inside the executable, by the Debian packages the link read.
  bash "$(dirname "$0")/sbom.sh" "$build" "$out/$name.tar.gz" "$version" "$out/$name.spdx.json" >>"$work/sbom.log" 2>&1 ||
    { cat "$work/sbom.log"; rm -f "$out/$name.tar.gz"; exit 1; }
fi
