#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Signs OUT_DIR/SHA256SUMS with the maintainer's OpenPGP key, by gpg, into the detached armored signature
# OUT_DIR/SHA256SUMS.asc; with no key, writes none and says so. Run by packaging/CMakeLists.txt after the
# sums, with NUBRIX_SIGNING_KEY. gpg finds the key where the maintainer keeps it (GNUPGHOME, or ~/.gnupg),
# and asks for its passphrase as it always does; nothing of the key is kept in the build.
#
# The signature is not one of the reproducible artefacts: it carries the time it was made, and is made only
# where the key is. It signs SHA256SUMS, which is reproducible, so it verifies over the SHA256SUMS of any
# build of the same source.
# usage: sign.sh OUT_DIR [KEY]
set -euo pipefail
out=$1 key=${2:-}
signature=$out/SHA256SUMS.asc
# A signature left by an earlier build is over other sums, or by a key no longer asked for.
rm -f "$signature" "$signature.new"
if [ -z "$key" ]; then
  echo "sign.sh: SHA256SUMS is not signed: no key was given (cmake --preset package -DNUBRIX_SIGNING_KEY=<fingerprint>)"
  exit 0
fi
command -v gpg >/dev/null || { echo "sign.sh: gpg is not installed (package gpg), and SHA256SUMS is to be signed with $key" >&2; exit 1; }
log=$(mktemp "${TMPDIR:-/tmp}/nubrix-sign.XXXXXX")
trap 'rm -f "$log" "$signature.new"' EXIT
gpg --yes --armor --detach-sign --local-user "$key" --output "$signature.new" "$out/SHA256SUMS" >"$log" 2>&1 || {
  cat "$log" >&2
  echo "sign.sh: gpg could not sign SHA256SUMS with the key $key" >&2
  exit 1
}
mv "$signature.new" "$signature"
echo "sign.sh: SHA256SUMS signed with $key: SHA256SUMS.asc"
