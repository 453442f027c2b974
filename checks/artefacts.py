# SPDX-License-Identifier: MIT
"""What the checks of the release artefacts share: the manifest, the targets' facts, and the judgements of an
executable and of a file's times and bytes that several artefacts hold.

The release build lists its artefacts in a manifest (packaging/CMakeLists.txt), a line each: KIND, its
architecture (the artefact's own spelling: amd64 for a .deb, x86_64 for an RPM or a tarball), its link mode and
its file name. Beside the manifest, each sub-build's folder holds its source-state, whose first field is the
time the artefacts were packed with.

A check that uses a judgement here declares the failures it reports (ELF_FAILURES and the others below) among
its own, so that its rows reach them as they reach the rest.
"""

from __future__ import annotations

import gzip
import os
import re
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

from check import FAILED, Check

TABLE = Path(__file__).resolve().parent.parent / "targets.tsv"

ELF_FAILURES = {
    "not_elf": "{what}: not an ELF file: {header}",
    "elf_of_another_architecture": "{what}: an executable for '{got}', not for {arch} ('{expected}')",
    "not_position_independent": "{what}: not position-independent: {type}",
    "static_with_a_loader": "{what}: meant to be static, but needs '{interpreter}' and '{needed}'",
    "another_loader": "{what}: its loader is '{interpreter}', not {arch}'s {loader}",
    "more_than_the_c_library": "{what}: needs '{needed}', not the C library alone",
}
RUN_FAILURES = {
    "does_not_count": "{what}: printed '{got}' for 24 bytes and 3 lines (foreign executables need binfmt_misc: "
                      "tools/register_qemu_binfmt.sh)",
}
TIME_FAILURES = {
    "times_not_the_packing_time": "{what}: its files' times are not only SOURCE_DATE_EPOCH {epoch}: {times}",
}
SOURCE_FAILURES = {
    "not_the_project_file": "{what}: {path} is not the project's {source_path}",
}
GZIP_FAILURES = {
    "not_gzip": "{what}: {name} is not a gzip file",
}
PACKED_GZIP_FAILURES = {
    "gzip_stores_a_name": "{what}: gzip stored a file name (gzip -n leaves it out)",
    "gzip_stores_a_time": "{what}: gzip stored a time (gzip -n leaves it out)",
}
RPMLINT_FAILURES = {
    "rpmlint_errors": "rpmlint reports errors in {files}: {summary}",
}

# The file the runs count: 24 bytes, 3 newlines.
COUNTED = b"one\ntwo\nthree\nno newline"
COUNTS = "24 3"


def targets() -> list[dict[str, str]]:
    """targets.tsv's rows, each a column-to-field map ("-", no value, as "")."""
    header, rows = None, []
    for line in TABLE.read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        if header is None:
            header = fields
            continue
        if len(fields) != len(header):
            raise SystemExit(f"{TABLE}: {len(fields)} fields, not the {len(header)} of the header row: {line}")
        rows.append({column: ("" if value == "-" else value) for column, value in zip(header, fields)})
    return rows


def target_where(column: str, value: str) -> dict[str, str] | None:
    """The first target whose COLUMN is VALUE, in the table's order."""
    return next((row for row in targets() if row[column] == value), None)


def debian_arch(arch: str) -> str:
    """The Debian architecture that an RPM or tarball architecture corresponds to; a Debian one as it is."""
    target = target_where("rpm_arch", arch) or target_where("tar_arch", arch)
    return target["deb_arch"] if target else arch


class Artefacts:
    """The artefacts a manifest lists, in OUT, made from the project in SOURCE at VERSION."""

    def __init__(self, check: Check, manifest: str, out: str, source: str, version: str):
        self.check, self.manifest, self.out = check, Path(manifest), Path(out)
        self.source, self.version = Path(source), version
        self._scratch = tempfile.TemporaryDirectory(prefix="nubrix-artefacts.")
        self.work = Path(self._scratch.name)
        (self.work / "counted").write_bytes(COUNTED)

    def rows(self, kind: str) -> list[tuple[str, str, str]]:
        """The manifest's rows of KIND: (architecture, link mode, file name) each."""
        return [(row[1], row[2], row[3]) for row in self.every_row() if row[0] == kind]

    def every_row(self) -> list[list[str]]:
        """The manifest's rows in its order: (kind, architecture, link mode, file name) each."""
        try:
            text = self.manifest.read_text(encoding="utf-8")
        except OSError as error:
            # No manifest, no artefacts to judge: the check ends, as it does on any input it cannot read.
            self.check.fail("unreadable", command="the check", error=error)
            sys.exit(FAILED)
        # A row cut short names no file, which the checks then find missing: a row is never passed over.
        return [(fields + ["", "", ""])[:4] for fields in (line.split() for line in text.splitlines()) if fields]

    def packed_epoch(self) -> str:
        """The time the artefacts were packed with, from every sub-build's source-state: one, or several
        newline-separated where they disagree (which no file's time then matches)."""
        epochs = {state.read_text(encoding="utf-8").split(" ", 1)[0].strip()
                  for state in sorted(self.manifest.parent.glob("*/source-state"))}
        return "\n".join(sorted(epochs))

    def one_time(self, what: str, times: list[str]) -> None:
        """Every file of the artefact WHAT has the time it was packed with, whatever the time its source had:
        rpm and dpkg-deb only lower later ones to SOURCE_DATE_EPOCH, so under a SOURCE_DATE_EPOCH after the
        files were made, a file left with its own time would differ from one build to the next."""
        epoch = self.packed_epoch()
        found = sorted(set(times))
        if found != [epoch]:
            self.check.fail("times_not_the_packing_time", what=what, epoch=epoch, times=" ".join(found))

    def from_source(self, what: str, root: Path, pairs: list[tuple[str, str]]) -> None:
        """Each file PATH under ROOT, which the artefact WHAT takes from the project as it is, holds the bytes of
        the project's SOURCE_PATH, whole."""
        for path, source_path in pairs:
            try:
                same = (root / path).read_bytes() == (self.source / source_path).read_bytes()
            except OSError:
                same = False
            if not same:
                self.check.fail("not_the_project_file", what=what, path=path, source_path=source_path)

    def check_elf(self, what: str, file: Path, arch: str, link: str) -> None:
        """FILE is a position-independent executable for the Debian architecture ARCH: with no loader and no
        library when LINK is static, and otherwise with that architecture's loader and the C library alone."""
        run = subprocess.run(["readelf", "-h", str(file)], capture_output=True, text=True, errors="replace")
        header = run.stdout + run.stderr
        if run.returncode:
            self.check.fail("not_elf", what=what, header=header.strip())
            return

        def field(name: str) -> str:
            found = re.search(rf"^ *{name}: *(.*)$", header, re.MULTILINE)
            return found.group(1).strip() if found else ""

        machine = field("Machine")
        endian = re.search(r"^ *Data: *2.s complement, ([a-z]*) endian", header, re.MULTILINE)
        got = f"{field('Class')} {endian.group(1) if endian else ''} {machine}"
        if machine == "ARM":
            got += " " + " ".join(re.findall(r"[a-z]*-float", field("Flags")))
        target = target_where("deb_arch", arch)
        elf, loader = (target["elf"], target["glibc_loader"]) if target else ("unknown", "unknown")
        if got != elf:
            self.check.fail("elf_of_another_architecture", what=what, got=got, arch=arch, expected=elf)
        if not field("Type").startswith("DYN"):
            self.check.fail("not_position_independent", what=what, type=field("Type"))
        interpreter = re.search(r"Requesting program interpreter: (.*)\]$",
                                self.check.output_of("readelf", "-l", str(file)), re.MULTILINE)
        interpreter = interpreter.group(1) if interpreter else ""
        needed = re.findall(r"\(NEEDED\).*\[(.*)\]$", self.check.output_of("readelf", "-d", str(file)), re.MULTILINE)
        if link == "static":
            if interpreter or needed:
                self.check.fail("static_with_a_loader", what=what, interpreter=interpreter, needed=" ".join(needed))
            return
        if interpreter != loader:
            self.check.fail("another_loader", what=what, interpreter=interpreter, arch=arch, loader=loader)
        # The loader is glibc's too: where the stack-protector canary is a variable rather than in the thread
        # block (arm, mips, riscv), the executable takes it from ld.so.
        if needed not in (["libc.so.6"], ["libc.so.6", interpreter.rsplit("/", 1)[-1]]):
            self.check.fail("more_than_the_c_library", what=what, needed=" ".join(needed))

    def counts_of(self, executable: Path, arch: str) -> str:
        """What EXECUTABLE prints for -c and for -l of the counted file, a space between (its errors too). A
        foreign one runs through binfmt_misc, and a dynamic one finds its loader and C library where Debian's
        cross packages put them."""
        triplet = subprocess.run(["dpkg-architecture", "-a", arch, "-qDEB_HOST_GNU_TYPE"], capture_output=True,
                                 text=True).stdout.strip()
        environment = os.environ | {"QEMU_LD_PREFIX": f"/usr/{triplet}"}
        printed = []
        for option in ("-c", "-l"):
            try:
                result = subprocess.run([str(executable), option, str(self.work / "counted")], capture_output=True,
                                        text=True, errors="replace", env=environment)
                printed.append((result.stdout + result.stderr).strip())
            except OSError as error:
                printed.append(str(error))
        return " ".join(printed)

    def check_runs(self, what: str, executable: Path, arch: str) -> None:
        """The executable counts the file's 24 bytes and 3 newlines."""
        got = self.counts_of(executable, arch)
        if got != COUNTS:
            self.check.fail("does_not_count", what=what, got=got)

    def packed_gzip(self, file: str) -> None:
        """The artefact FILE, in OUT, was compressed by gzip -n: its header holds no original name (flag 0x08)
        and no time (bytes 4 to 7), which would differ from one pack to the next."""
        header = (self.out / file).read_bytes()[:8]
        if len(header) > 3 and header[3] & 8:
            self.check.fail("gzip_stores_a_name", what=file)
        if header[4:8] != bytes(4):
            self.check.fail("gzip_stores_a_time", what=file)

    def unpack_rpm(self, rpm: Path, root: Path) -> None:
        """RPM's files unpacked under ROOT (made if missing), with their times. One that cannot be unpacked, by
        rpm2cpio or by cpio, fails the check and ends it."""
        root.mkdir(parents=True, exist_ok=True)
        command = f"rpm2cpio {rpm} | cpio -idm --quiet"
        try:
            payload = subprocess.Popen(["rpm2cpio", str(rpm.resolve())], stdout=subprocess.PIPE)
            assert payload.stdout is not None
            cpio = subprocess.run(["cpio", "-idm", "--quiet"], stdin=payload.stdout, cwd=root, capture_output=True,
                                  text=True, errors="replace")
            payload.stdout.close()
            status = payload.wait() or cpio.returncode
        except OSError as error:
            self.check.fail("unreadable", command=command, error=error)
            sys.exit(FAILED)
        if status:
            self.check.fail("unreadable", command=command, error=cpio.stderr.strip() or f"status {status}")
            sys.exit(FAILED)

    def rpmlint_clean(self, rpms: list[Path]) -> None:
        """rpmlint, with the project's configuration, finds no error in RPMS. The count is read from its summary
        line whole ("10 errors" is not "0 errors"); no summary line at all is a finding too."""
        try:
            run = subprocess.run(["rpmlint", "-c", str(self.source / "packaging" / "rpmlint.toml"),
                                  *map(str, rpms)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                 errors="replace")
            report = run.stdout.splitlines()
        except OSError as error:
            report = [str(error)]
        for line in report:
            if line.startswith("nubrix") or "checked;" in line:
                print(line)
        summary = [line.lstrip(" ") for line in report
                   if re.match(r" *[0-9]+ packages and [0-9]+ specfiles checked; ", line)]
        if not any(re.match(r"[0-9]+ packages and [0-9]+ specfiles checked; 0 errors, ", line) for line in summary):
            self.check.fail("rpmlint_errors", files=" ".join(rpm.name for rpm in rpms),
                            summary=" ".join(summary) or "no summary line")

    def gzip_file(self, what: str, path: Path) -> None:
        """PATH, which the artefact WHAT names .gz, is gzip-compressed, whole."""
        if subprocess.run(["gzip", "-t", str(path)], capture_output=True).returncode:
            self.check.fail("not_gzip", what=what, name=path.name)


def tree_order(names: list[str]) -> list[str]:
    """NAMES in the order GNU tar's --sort=name gives: each directory's entries by name, each followed by its
    contents."""
    return sorted(names, key=lambda name: name.replace("/", "\x01").encode())


def man_version(path: Path) -> str:
    """The version in the footer line of a gzip-compressed man page; "" where it has none or is no gzip file."""
    try:
        text = gzip.decompress(path.read_bytes()).decode("utf-8", "replace")
    except (OSError, EOFError, zlib.error):
        return ""
    found = re.search(r'^\.TH NUBRIX 1 [^ \n]* "nubrix ([^"\n]*)"', text, re.MULTILINE)
    return found.group(1) if found else ""
