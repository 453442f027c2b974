#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs tools/fetch_debian_packages.sh against the archive this machine's apt uses, with i386's musl-dev (a
# small package of a foreign architecture) in DIR, and requires of it:
#  - a fetch: one line "PATH NAME VERSION SHA256", PATH a .deb of that package and version with that sum;
#  - a second run keeps the file it has (same inode), since its sum is the index's;
#  - a version, a package or an architecture the suite lacks is refused by its message;
#  - a .deb tampered with in DIR (one byte changed, same size) is fetched again, and named with the index's sum;
#  - a download that does not match the index (apt-get made to append a byte) is refused by its message.
# DIR keeps the package lists between runs (the fetcher refreshes them once a day). Exits 77, with the reason,
# when the archive or apt cannot be reached.
# usage: fetch_debian_packages_test.sh FETCHER DIR
set -euo pipefail
fetcher=$1
dir=$2
mkdir -p "$dir"
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
package=musl-dev version=1.2.3-1 arch=i386 suite=bookworm

command -v apt-get >/dev/null || { echo "skipped: no apt-get (package apt)"; exit 77; }
if ! first=$(bash "$fetcher" "$arch" "$suite" "$dir" "$package=$version" 2>"$dir/error"); then
  cat "$dir/error"
  if grep -q -e 'cannot fetch the .* package lists' -e 'has no source labelled' -e 'debian-archive-keyring' "$dir/error"; then
    echo "skipped: the archive cannot be reached from here"
    exit 77
  fi
  echo "FAIL: the fetch of $package=$version failed"
  exit 1
fi
echo "fetched: $first"

read -r path name got_version sum rest <<<"$first"
[ -z "${rest:-}" ] && [ "$(grep -c "" <<<"$first")" -eq 1 ] || fail "not one line of four fields: $first"
[ "$name" = "$package" ] && [ "$got_version" = "$version" ] || fail "named $name $got_version, not $package $version"
[ "$(dirname "$path")" = "$dir" ] || fail "$path is not in $dir"
[ "$(dpkg-deb -f "$path" Package Version Architecture | tr '\n' ' ')" = "Package: $package Version: $version Architecture: $arch " ] ||
  fail "$path is not $package $version for $arch: $(dpkg-deb -f "$path" Package Version Architecture 2>&1 | tr '\n' ' ')"
[ "$(sha256sum <"$path" | cut -d ' ' -f 1)" = "$sum" ] || fail "$path does not have the sum it was named with"
[[ "$sum" =~ ^[0-9a-f]{64}$ ]] || fail "'$sum' is not a SHA-256"

inode=$(stat -c %i "$path")
again=$(bash "$fetcher" "$arch" "$suite" "$dir" "$package=$version") || fail "a second fetch failed"
[ "$again" = "$first" ] || fail "a second fetch named '$again', not '$first'"
[ "$(stat -c %i "$path")" = "$inode" ] || fail "a second fetch downloaded $path again, which had the index's sum"

# expect STATUS MESSAGE FETCHER-ARGUMENTS...: the fetcher exits with STATUS and its standard error holds MESSAGE.
expect() {
  local status=$1 message=$2 got=0
  shift 2
  bash "$fetcher" "$@" >"$dir/out" 2>"$dir/error" || got=$?
  [ "$got" -eq "$status" ] || fail "fetching $* exited with $got, not $status: $(cat "$dir/error")"
  grep -q -F -- "$message" "$dir/error" || fail "fetching $* did not say '$message': $(cat "$dir/error")"
}
expect 1 "$package=0.0-none is not in $suite for $arch" "$arch" "$suite" "$dir" "$package=0.0-none"
expect 1 "no-such-package-here is not in $suite for $arch" "$arch" "$suite" "$dir" no-such-package-here
# Bookworm's main archive has no sparc64 (a port): the suite's Release file lists no index for it.
expect 1 "$suite has no packages for sparc64" sparc64 "$suite" "$dir" "$package"

# One byte changed in the middle of the file, its size kept.
middle=$(($(stat -c %s "$path") / 2))
byte=$(dd if="$path" bs=1 skip="$middle" count=1 status=none | od -An -tu1 | tr -d ' ')
printf "\\$(printf '%03o' $(((byte + 1) % 256)))" | dd of="$path" bs=1 seek="$middle" conv=notrunc status=none
[ "$(sha256sum <"$path" | cut -d ' ' -f 1)" != "$sum" ] || fail "the tampering left $path as it was"
refetched=$(bash "$fetcher" "$arch" "$suite" "$dir" "$package=$version") || fail "the fetch after tampering failed"
[ "$refetched" = "$first" ] || fail "the fetch after tampering named '$refetched', not '$first'"
[ "$(sha256sum <"$path" | cut -d ' ' -f 1)" = "$sum" ] || fail "a .deb tampered with in $dir was kept"

# apt-get that appends a byte to what it downloads, with the file in DIR gone so that it must download.
fake=$dir/fake-apt
mkdir -p "$fake"
cat >"$fake/apt-get" <<EOF
#!/usr/bin/env bash
"$(command -v apt-get)" "\$@" || exit
if [[ " \$* " == *" download "* ]]; then for deb in *.deb; do printf x >>"\$deb"; done; fi
EOF
chmod +x "$fake/apt-get"
rm "$path"
PATH=$fake:$PATH expect 1 "does not have the SHA-256 its index gives" "$arch" "$suite" "$dir" "$package=$version"
[ ! -s "$dir/out" ] || fail "a download with the wrong sum was named: $(cat "$dir/out")"
bash "$fetcher" "$arch" "$suite" "$dir" "$package=$version" >/dev/null || fail "the fetch after the bad download failed"

[ "$failed" -eq 0 ] && echo "the fetcher fetches, keeps, refuses and fetches again as it should"
exit "$failed"
