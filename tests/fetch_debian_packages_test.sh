#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs tools/fetch_debian_packages.sh against the archive this machine's apt uses, with i386's musl-dev (a
# small package of a foreign architecture) from bookworm and i386's linux-image-686 (a metapackage, which the
# security suite always has) from bookworm-security, in DIR, and requires of it:
#  - a fetch: one line "PATH NAME VERSION SHA256", PATH a .deb of that package and version with that sum;
#  - a second run keeps the file it has (same inode, and no download: apt-get made to fail one), since its
#    sum is the index's;
#  - a version, a package, an architecture the suite lacks, a keyring that is not there, --apt with a program
#    other than apt's, and too few arguments are refused by their messages;
#  - a .deb tampered with in DIR (one byte changed, same size) is fetched again, and named with the index's sum;
#  - a download that does not match the index (apt-get made to append a byte), a download that fails, and an
#    index record without a SHA-256 (apt-cache made to drop it) are refused by their messages;
#  - a fetch from the security suite comes from the security archive: --apt's apt-cache policy names
#    bookworm-security as the one source, as it names bookworm for the main archive, each with nothing
#    installed and the version fetched as the candidate;
#  - each suite keeps its own lists: with apt-get update made to fail, both suites fetch in turn from the lists
#    they have; once those are a day old, the fetch refuses until it could fetch them again;
#  - the index is taken under the named keyring's keys alone, and lists checked under other keys are fetched
#    again: on a machine that trusts Debian's keys and lets apt use unsigned indexes, a keyring holding only
#    the key of the other archive (main for security, security for main) is refused, the right one taken;
#  - apt runs in the fetcher's own state: on a machine that trusts no key, whose lists hold no package and
#    whose status has musl-dev installed, both suites fetch under Debian's keyring, --apt shows only the
#    suite's source and nothing installed, and the machine's lists, status and cache are left as they were;
#    without its security source, the security suite is refused by its message.
# The machines of the last two are apt configurations in DIR (APT_CONFIG) that put this machine's lists,
# status, cache and trusted keys there and keep the rest, its sources and proxies among it. DIR keeps the
# package lists of the first checks between runs. Exits 77, with the reason, when apt is not set up to reach
# Debian's archive or its security archive, or the archive cannot be reached.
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
skip() {
  echo "skipped: $*"
  exit 77
}
package=musl-dev version=1.2.3-1 arch=i386 suite=bookworm
security_package=linux-image-686 security=bookworm-security
keyrings=/usr/share/keyrings
archive_keyring=$keyrings/debian-archive-keyring.gpg

command -v apt-get >/dev/null || skip "no apt-get (package apt)"
if ! first=$(bash "$fetcher" "$arch" "$suite" "$dir" "$package=$version" 2>"$dir/error"); then
  cat "$dir/error"
  [ -r "$archive_keyring" ] || skip "no $archive_keyring (package debian-archive-keyring)"
  # shellcheck disable=SC2016 # $(REPO_URI) is apt's placeholder, not the shell's
  uri=$(apt-get indextargets --format '$(REPO_URI)' 'Identifier: Packages' 'Label: Debian' | head -n 1)
  [ -n "$uri" ] || skip "this machine's apt has no source labelled Debian"
  # Whether the archive answers is asked of apt directly: a fetcher that fails for a reason of its own
  # (its signature check, its state) fails the test, rather than being skipped as if the archive were out
  # of reach.
  /usr/lib/apt/apt-helper download-file "${uri}dists/$suite/InRelease" "$dir/InRelease" >/dev/null 2>&1 ||
    skip "the archive cannot be reached from here (apt-helper cannot download ${uri}dists/$suite/InRelease)"
  echo "FAIL: the fetch of $package=$version failed, though apt downloads ${uri}dists/$suite/InRelease"
  exit 1
fi
echo "fetched: $first"
# The security suite is fetched from the machine's security archive: a machine whose apt has none (a root
# made by debootstrap or mmdebstrap from one mirror) cannot show that part.
# shellcheck disable=SC2016 # $(REPO_URI) is apt's placeholder, not the shell's
[ -n "$(apt-get indextargets --format '$(REPO_URI)' 'Identifier: Packages' 'Label: Debian-Security' | head -n 1)" ] ||
  skip "this machine's apt has no source labelled Debian-Security (Debian 12's sources name the security archive, deb.debian.org/debian-security, for $security)"

# fetched LINE PACKAGE [VERSION] [IN]: LINE names a .deb in IN (DIR by default) of PACKAGE for ARCH, of
# VERSION if given, by the sum it has.
fetched() {
  local line=$1 want=$2 want_version=${3:-} in=${4:-$dir} path name got_version sum rest
  read -r path name got_version sum rest <<<"$line"
  [[ -z "${rest:-}" && "$(grep -c "" <<<"$line")" -eq 1 ]] || fail "not one line of four fields: $line"
  [[ "$name" == "$want" && "$got_version" == "${want_version:-$got_version}" ]] ||
    fail "named $name $got_version, not $want ${want_version:-}"
  [ "$(dirname "$path")" = "$in" ] || fail "$path is not in $in"
  [ "$(dpkg-deb -f "$path" Package Version Architecture | tr '\n' ' ')" = "Package: $want Version: $got_version Architecture: $arch " ] ||
    fail "$path is not $want $got_version for $arch: $(dpkg-deb -f "$path" Package Version Architecture 2>&1 | tr '\n' ' ')"
  [ "$(sha256sum <"$path" | cut -d ' ' -f 1)" = "$sum" ] || fail "$path does not have the sum it was named with"
  [[ "$sum" =~ ^[0-9a-f]{64}$ ]] || fail "'$sum' is not a SHA-256"
}
fetched "$first" "$package" "$version"
path=${first%% *} sum=${first##* }

# Stand-ins for apt's programs, each in a folder of its own to be put first in PATH: apt-get whose download
# fails, apt-get that appends a byte to what it downloads, apt-cache whose records have no SHA-256.
real_apt_get=$(command -v apt-get)
mkdir -p "$dir/no-download" "$dir/bad-download" "$dir/no-sum"
cat >"$dir/no-download/apt-get" <<EOF
#!/usr/bin/env bash
if [[ " \$* " == *" download "* ]]; then echo "E: the download failed (a stand-in)" >&2; exit 100; fi
exec "$real_apt_get" "\$@"
EOF
cat >"$dir/bad-download/apt-get" <<EOF
#!/usr/bin/env bash
"$real_apt_get" "\$@" || exit
if [[ " \$* " == *" download "* ]]; then for deb in *.deb; do printf x >>"\$deb"; done; fi
EOF
cat >"$dir/no-sum/apt-cache" <<EOF
#!/usr/bin/env bash
"$(command -v apt-cache)" "\$@" | grep -v '^SHA256: '
EOF
chmod +x "$dir/no-download/apt-get" "$dir/bad-download/apt-get" "$dir/no-sum/apt-cache"

inode=$(stat -c %i "$path")
again=$(PATH=$dir/no-download:$PATH bash "$fetcher" "$arch" "$suite" "$dir" "$package=$version") ||
  fail "a second fetch failed, downloading though $path has the index's sum"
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
expect 1 "no $dir/no-keyring" --keyring "$dir/no-keyring" "$arch" "$suite" "$dir" "$package"
# Only the archive's own keyring comes with the name of its package.
[ "$(cat "$dir/error")" = "fetch_debian_packages: no $dir/no-keyring" ] || fail "a keyring named was not named alone: $(cat "$dir/error")"
expect 1 "--apt runs apt-cache or apt-get, not dpkg" --apt "$arch" "$suite" "$dir" dpkg -l
expect 2 "usage: fetch_debian_packages.sh" "$arch" "$suite" "$dir"
expect 2 "usage: fetch_debian_packages.sh" --keyring

# One byte changed in the middle of the file, its size kept.
middle=$(($(stat -c %s "$path") / 2))
byte=$(dd if="$path" bs=1 skip="$middle" count=1 status=none | od -An -tu1 | tr -d ' ')
printf '%b' "\\$(printf '%03o' $(((byte + 1) % 256)))" | dd of="$path" bs=1 seek="$middle" conv=notrunc status=none
[ "$(sha256sum <"$path" | cut -d ' ' -f 1)" != "$sum" ] || fail "the tampering left $path as it was"
refetched=$(bash "$fetcher" "$arch" "$suite" "$dir" "$package=$version") || fail "the fetch after tampering failed"
[ "$refetched" = "$first" ] || fail "the fetch after tampering named '$refetched', not '$first'"
[ "$(sha256sum <"$path" | cut -d ' ' -f 1)" = "$sum" ] || fail "a .deb tampered with in $dir was kept"

# The downloads that go wrong, with the file in DIR gone so that it must be downloaded.
rm "$path"
PATH=$dir/bad-download:$PATH expect 1 "does not have the SHA-256 its index gives" "$arch" "$suite" "$dir" "$package=$version"
[ ! -s "$dir/out" ] || fail "a download with the wrong sum was named: $(cat "$dir/out")"
PATH=$dir/no-download:$PATH expect 1 "cannot download $package $version for $arch" "$arch" "$suite" "$dir" "$package=$version"
[ ! -s "$dir/out" ] || fail "a download that failed was named: $(cat "$dir/out")"
PATH=$dir/no-sum:$PATH expect 1 "the index gives no file or SHA-256 for $package=$version" "$arch" "$suite" "$dir" "$package=$version"
[ ! -s "$dir/out" ] || fail "a package without a SHA-256 was named: $(cat "$dir/out")"
bash "$fetcher" "$arch" "$suite" "$dir" "$package=$version" >/dev/null || fail "the fetch after the bad download failed"

# policy SUITE PACKAGE VERSION DIR: --apt's apt-cache policy of PACKAGE has nothing installed, VERSION as its
# candidate and SUITE's main component for ARCH as its one source.
policy() {
  local from=$1 of=$2 candidate=$3 in=$4 out
  out=$(bash "$fetcher" --apt "$arch" "$from" "$in" apt-cache policy "$of" 2>&1) || fail "--apt in $from failed: $out"
  [[ "$(grep -c '://' <<<"$out")" -eq 1 && "$(grep '://' <<<"$out")" == *" $from/main $arch Packages" ]] ||
    fail "--apt in $from does not name $from/main $arch as the one source of $of: $out"
  grep -q -x '  Installed: (none)' <<<"$out" || fail "--apt in $from shows $of installed: $out"
  grep -q -x "  Candidate: $candidate" <<<"$out" || fail "--apt in $from does not show $candidate as the candidate: $out"
}

# The security suite, from the security archive, beside the main archive's suite in the same DIR.
if from_security=$(bash "$fetcher" "$arch" "$security" "$dir" "$security_package"); then
  echo "fetched: $from_security"
  fetched "$from_security" "$security_package"
  read -r _ _ security_version _ <<<"$from_security"
  policy "$security" "$security_package" "$security_version" "$dir"
else
  fail "the fetch of $security_package from $security failed"
fi
policy "$suite" "$package" "$version" "$dir"

# apt-get whose update fails, as it does when the archive cannot be reached.
offline=$dir/offline-apt
mkdir -p "$offline"
cat >"$offline/apt-get" <<EOF
#!/usr/bin/env bash
if [[ " \$* " == *" update "* ]]; then echo "E: the archive cannot be reached (a stand-in)" >&2; exit 100; fi
exec "$real_apt_get" "\$@"
EOF
chmod +x "$offline/apt-get"
# Each suite's lists stay its own: fetching from one, then the other, then the first again needs no update.
for turn in "$suite $package=$version $first" "$security $security_package ${from_security:-}" "$suite $package=$version $first"; do
  read -r from wanted line <<<"$turn"
  got=$(PATH=$offline:$PATH bash "$fetcher" "$arch" "$from" "$dir" "$wanted" 2>&1) ||
    fail "$wanted from $from needed its lists fetched again, which were fetched a moment ago: $got"
  [ "$got" = "$line" ] || fail "$wanted from $from without an update named '$got', not '$line'"
done
# Lists a day old are fetched again: the fetch fails while they cannot be, and then keeps them a day.
find "$dir/.apt" -exec touch -d '25 hours ago' {} +
PATH=$offline:$PATH expect 1 "cannot fetch the $suite package lists for $arch" "$arch" "$suite" "$dir" "$package=$version"
[ ! -s "$dir/out" ] || fail "a fetch from lists a day old named: $(cat "$dir/out")"
bash "$fetcher" "$arch" "$suite" "$dir" "$package=$version" >/dev/null || fail "the fetch of lists a day old failed"
PATH=$offline:$PATH bash "$fetcher" "$arch" "$suite" "$dir" "$package=$version" >/dev/null ||
  fail "the lists fetched again were not kept"

# machine NAME TRUSTED CONFIGURATION...: DIR/NAME/apt.conf stands for this machine's apt with its lists (the
# Release files, so that apt knows its sources, and an empty list for each of its package lists), an empty
# cache that apt saves its caches of the lists in, as Debian's apt does (this machine's configuration may
# turn them off, as container images do), a status in which musl-dev is installed for ARCH, the keyrings
# TRUSTED, and the configuration lines given. DIR/NAME.before records the state that must stay as it is.
eval "$(apt-config shell machine_lists Dir::State::Lists/d machine_parts Dir::Etc::Parts/d)"
machine() {
  local name=$1 trusted=$2 m=$dir/$1 list base part
  shift 2
  rm -rf "$m" "$dir/$name-fetched"
  mkdir -p "$m/lists" "$m/cache" "$m/trusted.gpg.d" "$m/apt.conf.d"
  for part in "${machine_parts:?}"*; do [ ! -f "$part" ] || ln -s "$part" "$m/apt.conf.d/"; done
  printf 'Dir::Cache::pkgcache "pkgcache.bin";\nDir::Cache::srcpkgcache "srcpkgcache.bin";\n' >"$m/apt.conf.d/zz-caches"
  for list in "${machine_lists:?}"*; do
    base=${list##*/}
    case "$base" in
      *Release | *Release.gpg) cp "$list" "$m/lists/" ;;
      *_Packages*) : >"$m/lists/${base%_Packages*}_Packages" ;;
    esac
  done
  printf 'Package: %s\nStatus: install ok installed\nArchitecture: %s\nVersion: %s\nMaintainer: none\nDescription: a stand-in\n' \
    "$package" "$arch" "$version" >"$m/status"
  [ -z "$trusted" ] || cp "$trusted" "$m/trusted.gpg.d/"
  {
    printf 'Dir::State::Lists "%s/lists/";\nDir::State::status "%s/status";\nDir::Cache "%s/cache/";\n' "$m" "$m" "$m"
    printf 'Dir::Etc::Trusted "%s/trusted.gpg";\nDir::Etc::TrustedParts "%s/trusted.gpg.d/";\n' "$m" "$m"
    printf 'Dir::Etc::Parts "%s/apt.conf.d/";\n' "$m"
    printf '%s\n' "$@"
  } >"$m/apt.conf"
  (cd "$m" && find . -printf '%p %s %T@\n' | sort) >"$m.before"
}
# untouched NAME: the machine's state is as it was made.
untouched() {
  local changed
  changed=$(cd "$dir/$1" && find . -printf '%p %s %T@\n' | sort | diff "$dir/$1.before" -) || true
  [ -z "$changed" ] || fail "the fetcher changed the apt state of the machine $1: $changed"
}

# A machine that trusts no key, whose lists hold no package and whose status has musl-dev installed.
machine trusting-nothing ''
export APT_CONFIG=$dir/trusting-nothing/apt.conf
in=$dir/trusting-nothing-fetched
if line=$(bash "$fetcher" "$arch" "$suite" "$in" "$package=$version"); then
  fetched "$line" "$package" "$version" "$in"
  policy "$suite" "$package" "$version" "$in"
else
  fail "with only Debian's keyring to trust, the fetch of $package from $suite failed"
fi
if line=$(bash "$fetcher" "$arch" "$security" "$in" "$security_package"); then
  fetched "$line" "$security_package" "${security_version:-}" "$in"
  policy "$security" "$security_package" "${security_version:-}" "$in"
else
  fail "with only Debian's keyring to trust, the fetch of $security_package from $security failed"
fi
untouched trusting-nothing
# The same machine without its security archive: the security suite has no address to be fetched from.
grep -l -x 'Label: Debian-Security' "$dir/trusting-nothing/lists/"*Release | while read -r release; do
  rm "${release%_*Release}"_*
done || fail "this machine's lists have no Release file labelled Debian-Security"
expect 1 "this machine's apt has no source labelled Debian-Security" "$arch" "$security" "$in" "$security_package"

# A machine that trusts Debian's keys and lets apt use indexes no key signed, and packages no index vouches
# for. One keyring file, each row's keys in turn: a suite's first row finds no lists (where apt would take an
# unsigned index), its last finds the lists that the row before checked under other keys.
machine trusting-everything "$archive_keyring" 'Acquire::AllowInsecureRepositories "true";' \
  'APT::Get::AllowUnauthenticated "true";'
export APT_CONFIG=$dir/trusting-everything/apt.conf
in=$dir/trusting-everything-fetched named=$dir/named-keyring.gpg
# The archives' keys, each alone in its keyring: Debian 12's keyring package has a file for each.
main_key=$keyrings/debian-archive-bookworm-automatic.gpg
security_key=$keyrings/debian-archive-bookworm-security-automatic.gpg
for row in "$security_key $suite $package=$version refused" "$main_key $suite $package=$version fetched" \
  "$security_key $suite $package=$version refused" "$main_key $security $security_package refused" \
  "$security_key $security $security_package fetched" "$main_key $security $security_package refused"; do
  read -r key from wanted outcome <<<"$row"
  cp "$key" "$named" || { fail "no $key (package debian-archive-keyring)"; continue; }
  if [ "$outcome" = fetched ]; then
    line=$(bash "$fetcher" --keyring "$named" "$arch" "$from" "$in" "$wanted") ||
      fail "$wanted from $from was refused under ${key##*/}"
    [[ "$wanted" == *=* ]] && wanted_version=${wanted#*=} || wanted_version=
    fetched "$line" "${wanted%%=*}" "$wanted_version" "$in"
  else
    expect 1 "the $from index for $arch is not signed by a key of $named" --keyring "$named" "$arch" "$from" "$in" "$wanted"
    [ ! -s "$dir/out" ] || fail "$wanted from $from was taken under ${key##*/}: $(cat "$dir/out")"
  fi
done
untouched trusting-everything
unset APT_CONFIG

[ "$failed" -eq 0 ] && echo "the fetcher fetches, keeps, refuses and fetches again as it should"
exit "$failed"
