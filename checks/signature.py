#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The signature of the release's SHA256SUMS: with the key the build was given (signing-key.txt beside the
manifest, packaging/CMakeLists.txt), SHA256SUMS.asc is an armored OpenPGP signature by that key that gpg
verifies over SHA256SUMS; with none, there is no signature.

  signature.py MANIFEST OUT SOURCE VERSION

gpg judges with its own keyring (GNUPGHOME's): the maintainer's key must be in it.
"""

from __future__ import annotations

import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from artefacts import Artefacts  # noqa: E402
from check import FAILED, Check  # noqa: E402

FAILURES = {
    "left_without_a_key": "SHA256SUMS.asc is there, but the build was given no key: an earlier build's, over other "
                          "sums",
    "missing": "SHA256SUMS.asc is missing, though the build was to sign with {given}",
    "not_armored": "SHA256SUMS.asc is not an armored OpenPGP signature",
    "key_not_in_the_keyring": "the signing key {given} is not in gpg's keyring, so the signature cannot be checked",
    "does_not_verify": "SHA256SUMS.asc does not verify over SHA256SUMS: {log}",
    "another_signer": "SHA256SUMS.asc is signed by the key {signer}, not by {given} ({expected})",
}

ARMOR = "-----BEGIN PGP SIGNATURE-----"


def gpg(check: Check, *arguments: str) -> subprocess.CompletedProcess[str]:
    """gpg's run, which fails where a key is missing or the signature bad: the check judges what it says. A gpg
    that cannot be run judges nothing."""
    try:
        return subprocess.run(["gpg", "--batch", *arguments], capture_output=True, text=True, errors="replace")
    except OSError as error:
        check.fail("unreadable", command="gpg", error=error)
        sys.exit(FAILED)


def main() -> None:
    check = Check(FAILURES, "signature.py MANIFEST OUT SOURCE VERSION")
    manifest, out, source, version = check.arguments(4)
    artefacts = Artefacts(check, manifest, out, source, version)
    signature, sums = artefacts.out / "SHA256SUMS.asc", artefacts.out / "SHA256SUMS"
    # A build given no key writes an empty line; one older than the signature, no file.
    key_file = artefacts.manifest.parent / "signing-key.txt"
    key = ""
    if key_file.exists():
        try:
            key = key_file.read_text(encoding="utf-8").rstrip("\n")
        except (OSError, UnicodeDecodeError) as error:
            check.fail("unreadable", command="signing-key.txt", error=error)
            sys.exit(FAILED)
    if not key:
        if signature.exists():
            check.fail("left_without_a_key")
        check.done("SHA256SUMS: not signed, as no key was given")
    if not signature.is_file():
        check.fail("missing", given=key)
        check.done("")
    with signature.open("rb") as text:
        if text.readline().rstrip(b"\n") != ARMOR.encode():
            check.fail("not_armored")
    listing = gpg(check, "--with-colons", "--list-keys", "--", key)
    # The first fingerprint gpg lists is the key's own (a primary key's before its subkeys').
    fingerprints = [line.split(":") for line in listing.stdout.splitlines() if line.split(":")[0] == "fpr"]
    expected = (fingerprints[0] + [""] * 10)[9] if fingerprints else ""
    if not expected:
        check.fail("key_not_in_the_keyring", given=key)
        check.done("")
    verified = gpg(check, "--status-fd", "1", "--verify", str(signature), str(sums))
    status = [line.split() for line in verified.stdout.splitlines()]
    # VALIDSIG: the signing key's fingerprint, ..., and last its primary key's.
    signers = [fields[-1] for fields in status if fields[:2] == ["[GNUPG:]", "VALIDSIG"]]
    good = any(fields[:2] == ["[GNUPG:]", "GOODSIG"] for fields in status)
    if not good or not signers:
        log = " ".join(line for line in verified.stderr.splitlines() if not line.startswith("gpg: using "))
        check.fail("does_not_verify", log=log)
        check.done("")
    if signers != [expected]:
        check.fail("another_signer", signer=" ".join(signers), given=key, expected=expected)
    check.done(f"SHA256SUMS.asc: a good signature by {expected}")


if __name__ == "__main__":
    main()
