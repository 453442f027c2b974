#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian source package (packaging/debian/) proven with Debian's own tools, as a maintainer would before
# an upload, on Debian 12 as root and without stdin:
#   - the source package made from the release's source tarball, and made again elsewhere, byte for byte;
#   - sbuild in unshare mode on a bookworm tarball made by mmdebstrap, from the .dsc (its build runs in a
#     network namespace of its own, with no network: a wrapper of dpkg-buildpackage prints the network
#     interfaces the build sees, loopback alone), and the build log: verbose, the suite run by
#     dh_auto_test, nothing blhc reports;
#   - lintian --pedantic --info, Debian 12's and Debian 13's (run from a trixie root made by mmdebstrap): no
#     tag that the package's overrides do not cover, and no override without its reason;
#   - the autopkgtest in the unshare testbed, piuparts on a gzipped mmdebstrap base, and reprotest with every
#     variation this machine supports (its builds with DEB_BUILD_OPTIONS=nocheck: the tests ran in sbuild);
#   - uscan on the watch file against a release page served on loopback, finding the release's version.
# The chroot tarballs are kept in WORK_DIR/chroots, named by what they were made of (suite, variant,
# packages, mirror, mmdebstrap's version), and made again when that changes or they are a week old.
# usage: check_debian_package.sh all WORK_DIR [SOURCE_TARBALL]
#          everything above; SOURCE_TARBALL is the release's nubrix-VERSION.tar.gz (build/package/), made
#          from this checkout without it
#        check_debian_package.sh lintian LABEL FILE...      lintian on the files, from this machine
#        check_debian_package.sh overrides DEBIAN_DIR       every lintian override has its reason
#        check_debian_package.sh build-log LOG              the build log's checks (blhc among them)
#        check_debian_package.sh uscan WATCH PAGE_DIR VERSION
#        check_debian_package.sh source-package WORK_DIR [SOURCE_TARBALL]
#        check_debian_package.sh chroot-tarball DIR NAME SUITE VARIANT PACKAGES EXTENSION
#        check_debian_package.sh run NAME COMMAND...         a tool's run, which must pass
# Needs: sbuild, mmdebstrap, uidmap, autopkgtest, piuparts, reprotest, faketime, disorderfs, locales-all,
# blhc, devscripts, lintian, dpkg-dev, python3, and Debian's mirror (NUBRIX_DEBIAN_MIRROR,
# http://deb.debian.org/debian by default).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
mirror=${NUBRIX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
# A failure is told on standard error, which the commands whose output is captured leave alone.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
usage() {
  echo "usage: check_debian_package.sh all|lintian|overrides|build-log|uscan|source-package|run ..." >&2
  exit 2
}
seconds() { echo "$((SECONDS - $1)) s"; }

# run NAME COMMAND...: runs a tool, its output in WORK/NAME.log (or the current folder's), which must pass.
run() {
  local name=$1 log status=0
  shift
  log=${log_dir:-.}/$name.log
  "$@" </dev/null >"$log" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { tail -n 40 "$log" >&2; fail "$name failed with status $status; its log: $log"; }
}

# lintian_tags LABEL COMMAND...: lintian (COMMAND) must report no tag at all, overrides aside.
lintian_tags() {
  local label=$1 output status=0
  shift
  output=$("$@" --pedantic --info --display-experimental --tag-display-limit 0 \
    --fail-on error,warning,info,pedantic,experimental 2>&1) || status=$?
  echo "$output" | grep -v '^N:' | grep -v '^running with root privileges' || true
  if [ "$status" -ne 0 ] || grep -q '^[EWIPXC]: ' <<<"$output"; then
    fail "lintian ($label) reports tags no override covers: $(grep '^[EWIPXC]: ' <<<"$output" | tr '\n' ' ')"
  fi
  echo "lintian ($label): no tag"
}

# overrides DEBIAN_DIR: each override line in the package's override files follows a comment, its reason.
overrides() {
  local file line previous
  for file in "$1/source/lintian-overrides" "$1"/*.lintian-overrides; do
    [ -f "$file" ] || continue
    previous=""
    while IFS= read -r line; do
      if [ -n "$line" ] && [[ $line != \#* ]] && [[ $previous != \#* ]]; then
        fail "$file: the override '$line' has no reason (a comment above it)"
      fi
      previous=$line
    done <"$file"
  done
  echo "lintian overrides: each has its reason"
}

# build_log LOG: the build was verbose (the tool's compile lines are there for blhc to judge), dh_auto_test
# ran the suite, the build had no network, and blhc finds every flag of dpkg-buildflags. --debian: the
# compiler builds PIE by default, as Debian's does; --all: bindnow too, which hardening=+all asks.
build_log() {
  local log=$1 findings
  grep -q -E '^/usr/bin/c\+\+ .* -c [^ ]*/src/main\.cc$' "$log" ||
    fail "$log holds no compile line of src/main.cc: not a verbose build, or no build"
  grep -q -E '^100% tests passed, 0 tests failed out of [0-9]+$' "$log" ||
    fail "$log shows no run of the test suite that passed (dh_auto_test)"
  grep -q -x 'network interfaces of the build: lo' "$log" ||
    fail "$log: the build saw other network interfaces than loopback: $(grep '^network interfaces of the build:' "$log")"
  # blhc's status is 0 and it prints nothing when it finds nothing to report. Its findings are told by their
  # line numbers in the log, without the command: a build log that holds this check's own output (the
  # package's build runs the check's rows) would otherwise hold a compile line missing a flag.
  { findings=$(blhc --debian --all --line-numbers "$log" 2>&1) && [ -z "$findings" ]; } ||
    fail "blhc reports flags missing from the build log: $(sed 's/): .*/)/' <<<"$findings" | tr '\n' ' ')"
  echo "build log: verbose, the suite passed, no network, blhc reports nothing"
}

# uscan_finds WATCH PAGE_DIR VERSION: the watch file, pointed at PAGE_DIR served on loopback, finds VERSION.
uscan_finds() {
  local watch=$1 page=$2 version=$3 work server port found
  work=$(mktemp -d "${TMPDIR:-/tmp}/nubrix-uscan.XXXXXX")
  # The log is there before the server starts, which writes its port into it when it listens.
  : >"$work/server.log"
  python3 -u -m http.server --bind 127.0.0.1 --directory "$page" 0 >>"$work/server.log" 2>&1 &
  server=$!
  # shellcheck disable=SC2064 # the server's id and the folder are known now
  trap "kill $server 2>/dev/null; rm -rf '$work'" EXIT
  port=""
  for _ in $(seq 50); do
    port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$work/server.log")
    [ -z "$port" ] || break
    sleep 0.1
  done
  # Without a port, uscan finds nothing, and says so below.
  # The watch file's own address is the project's; the page it names is served here instead.
  sed -E "s|https?://[^ ]*/releases/|http://127.0.0.1:$port/|" "$watch" >"$work/watch"
  found=$(uscan --no-conf --dehs --report --watchfile "$work/watch" --package nubrix --upstream-version 0 2>&1 |
    sed -n 's|.*<upstream-version>\(.*\)</upstream-version>.*|\1|p')
  kill "$server" 2>/dev/null || true
  rm -rf "$work"
  trap - EXIT
  [ "$found" = "$version" ] || fail "uscan finds version '$found' on the release page, not $version"
  echo "uscan: the watch file finds version $version"
}

# source_package WORK [TARBALL]: the source package made, then made again in another folder, another time
# zone and locale: the same .dsc and .debian.tar.xz.
source_package() {
  local work=$1 dsc again
  shift
  dsc=$(bash "$here/debian/make_source_package.sh" "$work/source" "$@")
  again=$(TZ=Pacific/Kiritimati LC_ALL=et_EE.UTF-8 bash "$here/debian/make_source_package.sh" \
    "$work/source-again/elsewhere" "$@")
  { cmp -s "$dsc" "$again" && cmp -s "${dsc%.dsc}.debian.tar.xz" "${again%.dsc}.debian.tar.xz"; } ||
    fail "the source package differs when made again: $(diff "$dsc" "$again" | tr '\n' ' ')"
  rm -rf "$work/source-again"
  echo "$dsc"
}

# package_list FILE FIELD: the packages a control file's field names, without versions or profiles.
package_list() {
  awk -v field="$2" '
    /^[A-Za-z-]+:/ { inside = (tolower($1) == tolower(field) ":"); sub(/^[A-Za-z-]+:/, "") }
    inside { print }' "$1" | tr ',' '\n' | sed -e 's/[(<\[].*//' -e 's/ //g' | grep -v -e '^$' -e '^@$' \
    -e '^debhelper-compat$' -e '^nubrix$' | sort -u | paste -sd, -
}

# chroot_tarball NAME SUITE VARIANT PACKAGES EXTENSION: the path of a cached mmdebstrap tarball, made if
# missing, stale (a week old) or made of something else.
chroot_tarball() {
  local name=$1 suite=$2 variant=$3 packages=$4 extension=$5 key file
  key=$(printf '%s\n' "$suite" "$variant" "$packages" "$mirror" "$(mmdebstrap --version)" | sha256sum | cut -c1-16)
  file=$chroots/$name-$key.$extension
  # mmdebstrap tells the format by the name's ending: the tarball is made under a name that keeps it.
  find "$chroots" -maxdepth 1 -name "$name-*" ! -newermt '7 days ago' -exec rm -rf {} +
  find "$chroots" -maxdepth 1 -name "$name-*" ! -name "$(basename "$file")" -exec rm -rf {} +
  if [ ! -f "$file" ]; then
    local start=$SECONDS
    run "mmdebstrap-$name" mmdebstrap --variant="$variant" ${packages:+--include="$packages"} "$suite" \
      "$chroots/new-$name.$extension" "$mirror"
    mv "$chroots/new-$name.$extension" "$file"
    echo "made $(basename "$file") ($(seconds "$start"))" >&2
  fi
  echo "$file"
}

# in_root ROOT COMMAND...: COMMAND run in the root folder ROOT, with a /proc of its own in a mount namespace of
# its own: the machine's mounts are left alone.
in_root() {
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  unshare --mount --pid --fork sh -c 'root=$1 && shift && mount -t proc proc "$root/proc" && exec chroot "$root" "$@"' \
    sh "$@"
}

# Subordinate ids for root, which sbuild and autopkgtest need in unshare mode: added only where root has none,
# after every range already given.
subordinate_ids() {
  local file start
  for file in /etc/subuid /etc/subgid; do
    grep -q '^root:' "$file" 2>/dev/null && continue
    start=$(awk -F: '{ end = $2 + $3; if (end > max) max = end } END { print (max > 100000 ? max : 100000) }' \
      "$file" 2>/dev/null || echo 100000)
    echo "root:$start:65536" >>"$file"
    echo "$file had no subordinate ids for root: added root:$start:65536"
  done
}

all() {
  local work start total=$SECONDS dsc version upstream build_tarball piuparts_base trixie root changes deb
  local build_job piuparts_job trixie_job
  [ "$(id -u)" = 0 ] || fail "sbuild's, autopkgtest's and piuparts' runs here need root"
  mkdir -p "$1"
  work=$(cd "$1" && pwd)
  shift
  chroots=$work/chroots
  log_dir=$work/logs
  rm -rf "$work/out" "$work/source" "$log_dir" "$work/trixie-root" "$work/reprotest" "$work/page" "$work/probe"
  mkdir -p "$chroots" "$log_dir" "$work/out" "$work/page"
  subordinate_ids

  start=$SECONDS
  dsc=$(source_package "$work" "$@")
  version=$(sed -n 's/^Version: //p' "$dsc")
  upstream=${version%-*}
  echo "source package: $(basename "$dsc"), made twice the same ($(seconds "$start"))"
  overrides "$source_dir/packaging/debian"

  # Uncompressed but for piuparts' base, which must be gzipped: compressing the build chroot took a minute
  # of two cores. The three are made at once (mostly downloads); sbuild waits for its own alone.
  start=$SECONDS
  chroot_tarball bookworm-build bookworm buildd \
    "apt-utils,$(package_list "$source_dir/packaging/debian/control" Build-Depends),$(
      package_list "$source_dir/packaging/debian/tests/control" Depends)" tar >"$work/build-tarball" &
  build_job=$!
  chroot_tarball bookworm-piuparts bookworm minbase "" tar.gz >"$work/piuparts-base" &
  piuparts_job=$!
  chroot_tarball trixie-lintian trixie apt lintian tar >"$work/trixie-tarball" &
  trixie_job=$!
  wait "$build_job"
  build_tarball=$(cat "$work/build-tarball")
  echo "the build chroot's tarball ready ($(seconds "$start"))"

  # sbuild: Distribution is the changelog's, the chroot is Debian 12's; the suite and lintian and the other
  # tools run here, below. dpkg-buildpackage runs through a wrapper, bind-mounted from here, that first
  # prints the network interfaces it sees (/proc/net/dev is the reader's own network namespace's).
  start=$SECONDS
  mkdir -p "$work/probe"
  cat >"$work/probe/network" <<'EOF'
#!/bin/sh
printf 'network interfaces of the build:'
while read -r name _; do
  case $name in *:*) printf ' %s' "${name%%:*}" ;; esac
done </proc/net/dev
echo
exec "$@"
EOF
  chmod 0755 "$work/probe" "$work/probe/network"
  cat >"$work/probe/sbuildrc" <<EOF
\$build_env_cmnd = '/srv/nubrix-probe/network';
\$unshare_bind_mounts = [ { directory => '$work/probe', mountpoint => '/srv/nubrix-probe' } ];
1;
EOF
  (cd "$work/out" && SBUILD_CONFIG=$work/probe/sbuildrc run sbuild sbuild --chroot-mode=unshare --chroot="$build_tarball" \
    --dist="$(dpkg-parsechangelog -l "$source_dir/packaging/debian/changelog" -S Distribution)" \
    --no-arch-all --no-run-lintian --no-run-piuparts --no-run-autopkgtest --nolog --jobs="$(nproc)" "$dsc")
  changes=$work/out/nubrix_${version}_amd64.changes
  deb=$work/out/nubrix_${version}_amd64.deb
  echo "sbuild: built $(basename "$deb") ($(seconds "$start"))"
  build_log "$log_dir/sbuild.log"

  start=$SECONDS
  wait "$piuparts_job"
  wait "$trixie_job"
  piuparts_base=$(cat "$work/piuparts-base")
  trixie=$(cat "$work/trixie-tarball")
  echo "the other chroot tarballs ready ($(seconds "$start"))"

  start=$SECONDS
  cp "$dsc" "${dsc%.dsc}.debian.tar.xz" "$(dirname "$dsc")/nubrix_$upstream.orig.tar.gz" "$work/out/"
  (cd "$work/out" && lintian_tags "Debian 12's, $(lintian --version)" lintian "$(basename "$dsc")" "$(basename "$changes")")
  root=$work/trixie-root
  mkdir -p "$root"
  tar -C "$root" -xf "$trixie"
  mkdir -p "$root/srv/package"
  cp "$work/out/"* "$root/srv/package/"
  # Its own /proc in a mount namespace of its own; the machine's mounts are left alone.
  lintian_tags "Debian 13's, $(in_root "$root" lintian --version)" in_root "$root" \
    sh -c 'cd /srv/package && exec lintian "$@"' lintian "$(basename "$dsc")" "$(basename "$changes")"
  rm -rf "$root"
  echo "lintian: Debian 12's and 13's ($(seconds "$start"))"

  start=$SECONDS
  run autopkgtest autopkgtest --no-built-binaries "$dsc" "$deb" -- unshare --release bookworm --tarball "$build_tarball"
  echo "autopkgtest: $(grep -E '^installed-tool +[A-Z]+' "$log_dir/autopkgtest.log" | tail -n 1) ($(seconds "$start"))"

  start=$SECONDS
  run piuparts piuparts --no-eatmydata --basetgz="$piuparts_base" --distribution=bookworm --mirror="$mirror" "$deb"
  echo "piuparts: passed ($(seconds "$start"))"

  # Every variation but user_group, which needs a second build user and sudo, neither of which this
  # machine has; the time is always faked (reprotest would otherwise choose at random whether to).
  start=$SECONDS
  run reprotest env DEB_BUILD_OPTIONS=nocheck reprotest --verbosity 1 --no-diffoscope --vary=-user_group \
    --vary=time.faketimes+=+397days+7hours+13minutes --store-dir "$work/reprotest" "$dsc" -- null
  echo "reprotest: reproduced with $(grep -o 'build "experiment-1": .*' "$log_dir/reprotest.log") ($(seconds "$start"))"

  start=$SECONDS
  cp "$(dirname "$dsc")/nubrix_$upstream.orig.tar.gz" "$work/page/nubrix-$upstream.tar.gz"
  # The other artefacts of a release beside it, which the watch file must not take for the source.
  for name in "nubrix-$upstream-x86_64-linux.tar.gz" "nubrix-$upstream-riscv64-linux.tar.gz" \
    "nubrix-$upstream-aarch64-linux.tar.gz" "nubrix-$upstream-1.src.rpm" SHA256SUMS; do
    : >"$work/page/$name"
  done
  uscan_finds "$source_dir/packaging/debian/watch" "$work/page" "$upstream"
  echo "Debian source package: every check passed ($(seconds "$total") in all)"
}

command=${1:-}
[ $# -eq 0 ] || shift
case $command in
  all) { [ $# -ge 1 ] && [ $# -le 2 ]; } || usage; all "$@" ;;
  lintian) label=$1; shift; lintian_tags "$label" lintian "$@" ;;
  overrides) overrides "$1" ;;
  build-log) build_log "$1" ;;
  uscan) uscan_finds "$@" ;;
  source-package) mkdir -p "$1"; source_package "$(cd "$1" && pwd)" "${@:2}" ;;
  chroot-tarball) mkdir -p "$1"; chroots=$1 log_dir=$1; shift; chroot_tarball "$@" ;;
  run) run "$@" ;;
  *) usage ;;
esac
