#!/bin/sh
# SPDX-License-Identifier: MIT
# The signature check's input, in the current folder (a row's @WORK@): a copy of the package fixture FIXTURE
# whose SHA256SUMS is signed (packaging/sign.sh of SOURCE) by throwaway keys as HOW says, the key the build
# was given in manifest/signing-key.txt, the keys in ./gnupg, and ./bin/gpg, a gpg that reads them.
#   signed.sh FIXTURE SOURCE HOW
# HOW: signed (by the maintainer's key, given it; the README's gpgv verifies with that key alone, not with
# another), left (signed, but given no key), unsigned (given the key, no signature), binary (a signature not
# armored), text_before (an armored one after a line of text), unknown_key (given a key gpg has not),
# tampered_sums (SHA256SUMS changed after it was signed; the README's gpgv fails too), by_another (by a key
# in the keyring, not the one given), by_a_lacked_key (by a key that is not in it), expired (by the given
# key, which has expired since), subkey (by the given key's signing subkey), no_validsig (signed, but gpg
# says whose it is only in its text, not in its status lines).
# The keys are made in a GNUPGHOME of their own under /tmp (gpg-agent's socket path is bounded), whose
# daemons are stopped and which is removed when the script ends; bin/gpg does the same for each of its runs,
# on a copy of ./gnupg. The maintainer's key is never made or kept in the project.
set -eu
fixture=$1 source=$2 how=$3
sh "$(dirname "$0")/../needs.sh" gpg gpgv gpgconf:gpgconf
cp -a "$fixture/." .
here=$(pwd)
GNUPGHOME=$(mktemp -d /tmp/nubrix-gpg.XXXXXX)
export GNUPGHOME
trap 'gpgconf --homedir "$GNUPGHOME" --kill all 2>/dev/null || true; rm -rf "$GNUPGHOME"' EXIT

# key NAME [GPG_OPTION...]: a key for NAME, without a passphrase, that signs; its fingerprint printed.
key() {
  name=$1
  shift
  gpg --batch "$@" --pinentry-mode loopback --passphrase '' --quick-generate-key "$name <$name@example.org>" \
    ed25519 sign "${expiry:-never}" 2>/dev/null
  gpg --batch --with-colons --list-keys "<$name@example.org>" | awk -F: '$1 == "fpr" { print $10; exit }'
}
# sign KEY [GIVEN]: SHA256SUMS signed with KEY by packaging/sign.sh, for a build given GIVEN (KEY unless given).
sign() {
  bash "$source/packaging/sign.sh" out "$1" >/dev/null
  echo "${2-$1}" >manifest/signing-key.txt
}
# gpgv_with KEY: the README's verification, with a keyring of KEY alone, the maintainer's key as published.
gpgv_with() {
  gpg --batch --armor --export "$1" >nubrix-signing-key.asc
  gpg --dearmor <nubrix-signing-key.asc >nubrix-keyring.gpg
  (cd out && gpgv --keyring "$here/nubrix-keyring.gpg" SHA256SUMS.asc SHA256SUMS) 2>&1
}

case $how in
  signed)
    maintainer=$(key maintainer)
    sign "$maintainer"
    gpgv_with "$maintainer" || { echo "the README's gpgv does not verify the signature"; exit 1; }
    if gpgv_with "$(key someone-else)"; then echo "the README's gpgv verifies the signature with another key"; exit 1; fi
    echo "the signature verifies with the maintainer's key alone, and not with another"
    ;;
  left) sign "$(key maintainer)" "" ;;
  unsigned) key maintainer >manifest/signing-key.txt ;;
  binary)
    maintainer=$(key maintainer)
    gpg --batch --detach-sign --local-user "$maintainer" --output out/SHA256SUMS.asc out/SHA256SUMS
    echo "$maintainer" >manifest/signing-key.txt
    ;;
  text_before)
    sign "$(key maintainer)"
    { echo "The maintainer's signature:" && cat out/SHA256SUMS.asc; } >signature && mv signature out/SHA256SUMS.asc
    ;;
  unknown_key) sign "$(key maintainer)" 0123456789ABCDEF0123456789ABCDEF01234567 ;;
  tampered_sums)  # one sum, one digit: a first digit 0 becomes 1, any other 0
    maintainer=$(key maintainer)
    sign "$maintainer"
    sed -i '1{s/^0/1/;t;s/^./0/}' out/SHA256SUMS
    if gpgv_with "$maintainer"; then echo "the README's gpgv verifies tampered sums"; exit 1; fi
    echo "and the README's gpgv fails"
    ;;
  by_another) sign "$(key someone-else)" "$(key maintainer)" ;;
  by_a_lacked_key)
    maintainer=$(key maintainer)
    other=$(key someone-else)
    sign "$other" "$maintainer"
    gpg --batch --yes --delete-secret-and-public-keys "$other"
    ;;
  expired)  # made and used in 2020, for a day
    maintainer=$(expiry=1d key maintainer --faked-system-time 20200101T000000!)
    gpg --batch --faked-system-time 20200101T010000! --yes --armor --detach-sign --local-user "$maintainer" \
      --output out/SHA256SUMS.asc out/SHA256SUMS 2>/dev/null
    echo "$maintainer" >manifest/signing-key.txt
    ;;
  subkey)  # a primary key that certifies alone, and a subkey that signs
    gpg --batch --pinentry-mode loopback --passphrase '' --quick-generate-key "maintainer <maintainer@example.org>" \
      ed25519 cert never 2>/dev/null
    maintainer=$(gpg --batch --with-colons --list-keys "<maintainer@example.org>" | awk -F: '$1 == "fpr" { print $10; exit }')
    gpg --batch --pinentry-mode loopback --passphrase '' --quick-add-key "$maintainer" ed25519 sign never 2>/dev/null
    sign "$maintainer"
    ;;
  no_validsig) sign "$(key maintainer)" ;;
  *)
    echo "signed.sh: no way of signing $how"
    exit 1
    ;;
esac

gpgconf --homedir "$GNUPGHOME" --kill all
mkdir -m 700 gnupg
(cd "$GNUPGHOME" && find . ! -type s ! -name '*.lock' | cpio -pdm --quiet "$here/gnupg")
mkdir -p bin
cat >bin/gpg <<END
#!/bin/sh
# gpg on the row's keys, in a copy of them under /tmp, whose daemons are stopped and which is removed at its end.
home=\$(mktemp -d /tmp/nubrix-gpg.XXXXXX) || exit 2
cp -a '$here/gnupg/.' "\$home/"
'$(command -v gpg)' --homedir "\$home" "\$@"
status=\$?
'$(command -v gpgconf)' --homedir "\$home" --kill all 2>/dev/null
rm -rf "\$home"
exit "\$status"
END
chmod +x bin/gpg
if [ "$how" = no_validsig ]; then
  mv bin/gpg bin/gpg-of-the-keys
  printf '#!/bin/sh\n"%s" "$@" | grep -v "^\\[GNUPG:\\] VALIDSIG "\n' "$here/bin/gpg-of-the-keys" >bin/gpg
  chmod +x bin/gpg
fi
