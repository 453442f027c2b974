#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Debian source package (packaging/debian/) proven with Debian's own tools, as a maintainer would before
an upload, on Debian 12 as root and without stdin:

 - the source package made from the release's source tarball, and made again elsewhere, byte for byte;
 - sbuild in unshare mode on a bookworm tarball made by mmdebstrap, from the .dsc (its build runs in a
   network namespace of its own, with no network: a wrapper of dpkg-buildpackage prints the network
   interfaces the build sees, loopback alone), and the build log: verbose, the suite run by dh_auto_test,
   nothing blhc reports;
 - lintian --pedantic --info, Debian 12's and Debian 13's (run from a trixie root made by mmdebstrap): no tag
   that the package's overrides do not cover, and no override without its reason;
 - the autopkgtest in the unshare testbed, piuparts on a gzipped mmdebstrap base, and reprotest with every
   variation this machine supports (its builds with DEB_BUILD_OPTIONS=nocheck: the tests ran in sbuild);
 - uscan on the watch file against a release page served on loopback, finding the release's version.

The chroot tarballs are kept in WORK_DIR/chroots, named by what they were made of (suite, variant, packages,
mirror, mmdebstrap's version), and made again when that changes or they are a week old. The first failure
ends the run.

  debian_package.py all WORK_DIR [SOURCE_TARBALL]
      everything above; SOURCE_TARBALL is the release's nubrix-VERSION.tar.gz (build/package/), made from
      this checkout without it
  debian_package.py lintian LABEL FILE...        lintian on the files, from this machine
  debian_package.py overrides DEBIAN_DIR         every lintian override has its reason
  debian_package.py build-log LOG                the build log's checks (blhc among them)
  debian_package.py uscan WATCH PAGE_DIR VERSION
  debian_package.py source-package WORK_DIR [SOURCE_TARBALL]
  debian_package.py chroot-tarball DIR NAME SUITE VARIANT PACKAGES EXTENSION
  debian_package.py run LOG_DIR NAME COMMAND...  a tool's run, which must pass, its output in LOG_DIR/NAME.log
  debian_package.py subordinate-ids FILE...      root's subordinate ids added to FILEs as all does to
                                                 /etc/subuid and /etc/subgid

Needs: sbuild, mmdebstrap, uidmap, autopkgtest, piuparts, reprotest, faketime, disorderfs, locales-all, blhc,
devscripts, lintian, dpkg-dev, python3, and Debian's mirror (NUBRIX_DEBIAN_MIRROR, http://deb.debian.org/debian
by default).
"""

from __future__ import annotations

import concurrent.futures
import functools
import hashlib
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check import FAILED, Check  # noqa: E402

FAILURES = {
    "tool_fails": "{name} failed with status {status}; its log: {log}",
    "lintian_tags": "lintian ({label}) reports tags no override covers: {tags}",
    "override_without_reason": "{file}: the override '{line}' has no reason (a comment above it)",
    "not_verbose": "{log} holds no compile line of src/main.cc: not a verbose build, or no build",
    "no_tests": "{log} shows no run of the test suite that passed (dh_auto_test)",
    "network": "{log}: the build saw other network interfaces than loopback: {interfaces}",
    "blhc": "blhc reports flags missing from the build log: {findings}",
    "uscan": "uscan finds version '{found}' on the release page, not {version}",
    "not_reproducible": "the source package differs when made again: {diff}",
    "not_root": "sbuild's, autopkgtest's and piuparts' runs here need root",
}
USAGE = ("debian_package.py all|lintian|overrides|build-log|uscan|source-package|chroot-tarball|run|"
         "subordinate-ids ...")
# Each command's count of arguments, least and most (None: any more).
ARGUMENTS = {"all": (1, 2), "lintian": (2, None), "overrides": (1, 1), "build-log": (1, 1), "uscan": (3, 3),
             "source-package": (1, 2), "chroot-tarball": (6, 6), "run": (3, None),
             "subordinate-ids": (1, None)}
PACKAGING = Path(__file__).resolve().parent.parent / "packaging"
MIRROR = os.environ.get("NUBRIX_DEBIAN_MIRROR", "http://deb.debian.org/debian")
TAGS = re.compile(r"[EWIPXC]: ")  # at the start of a line, by match()
# The wrapper of dpkg-buildpackage in sbuild's build: the network interfaces it sees (/proc/net/dev is the
# reader's own network namespace's), then the build.
NETWORK_PROBE = """#!/bin/sh
printf 'network interfaces of the build:'
while read -r name _; do
  case $name in *:*) printf ' %s' "${name%%:*}" ;; esac
done </proc/net/dev
echo
exec "$@"
"""

check = Check(FAILURES, USAGE)


def stop(key: str, **found: object) -> None:
    check.fail(key, **found)
    sys.exit(FAILED)


def seconds(start: float) -> str:
    return f"{int(time.monotonic() - start)} s"


def run(name: str, *command: str, log_dir: str = ".", cwd: str | None = None, env: dict | None = None) -> str:
    """A tool's run, its output in LOG_DIR/NAME.log, which must pass; the log's path."""
    log = f"{log_dir}/{name}.log"
    with open(log, "w", encoding="utf-8") as output:
        try:
            status = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                                    cwd=cwd, env=env).returncode
        except OSError as error:
            print(error, file=output)
            status = 127
    if status:
        with open(log, encoding="utf-8", errors="replace") as text:
            sys.stderr.write("".join(text.readlines()[-40:]))
        stop("tool_fails", name=name, status=status, log=log)
    return log


def lintian_tags(label: str, *command: str, cwd: str | None = None) -> None:
    """lintian (COMMAND) must report no tag at all, overrides aside."""
    lintian = subprocess.run([*command, "--pedantic", "--info", "--display-experimental", "--tag-display-limit",
                              "0", "--fail-on", "error,warning,info,pedantic,experimental"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace", cwd=cwd)
    lines = lintian.stdout.splitlines()
    for line in lines:
        if not line.startswith("N:") and not line.startswith("running with root privileges"):
            print(line)
    tags = [line for line in lines if TAGS.match(line)]
    if lintian.returncode or tags:
        stop("lintian_tags", label=label, tags=" ".join(tags))
    print(f"lintian ({label}): no tag")


def overrides(debian: Path) -> None:
    """Each override line in the package's override files follows a comment, its reason."""
    for file in [debian / "source" / "lintian-overrides", *sorted(debian.glob("*.lintian-overrides"))]:
        if not file.is_file():
            continue
        previous = ""
        for line in file.read_text(encoding="utf-8").splitlines():
            if line and not line.startswith("#") and not previous.startswith("#"):
                stop("override_without_reason", file=file, line=line)
            previous = line
    print("lintian overrides: each has its reason")


def build_log(log: str) -> None:
    """The build was verbose (the tool's compile lines are there for blhc to judge), dh_auto_test ran the suite,
    the build had no network, and blhc finds every flag of dpkg-buildflags. --debian: the compiler builds PIE
    by default, as Debian's does; --all: bindnow too, which hardening=+all asks."""
    try:
        with open(log, encoding="utf-8", errors="replace") as text:
            lines = text.read().splitlines()
    except OSError as error:
        stop("unreadable", command="the build log's check", error=error)
    if not any(re.fullmatch(r"/usr/bin/c\+\+ .* -c [^ ]*/src/main\.cc", line) for line in lines):
        stop("not_verbose", log=log)
    if not any(re.fullmatch(r"100% tests passed, 0 tests failed out of [0-9]+", line) for line in lines):
        stop("no_tests", log=log)
    if "network interfaces of the build: lo" not in lines:
        stop("network", log=log,
             interfaces=" ".join(line for line in lines if line.startswith("network interfaces of the build:")))
    # blhc's status is 0 and it prints nothing when it finds nothing to report. Its findings are told by their
    # line numbers in the log, without the command: a build log that holds this check's own output (the
    # package's build runs the check's rows) would otherwise hold a compile line missing a flag.
    try:
        blhc = subprocess.run(["blhc", "--debian", "--all", "--line-numbers", log], stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, errors="replace")
    except OSError as error:
        stop("unreadable", command="blhc", error=error)
    if blhc.returncode or blhc.stdout:
        stop("blhc", findings=" ".join(re.sub(r"\): .*", ")", line) for line in blhc.stdout.splitlines()))
    print("build log: verbose, the suite passed, no network, blhc reports nothing")


def uscan_finds(watch: str, page: str, version: str) -> None:
    """The watch file, pointed at PAGE_DIR served on loopback, finds VERSION."""
    handler = functools.partial(QuietHandler, directory=page)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        with tempfile.TemporaryDirectory(prefix="nubrix-uscan.") as work:
            # The watch file's own address is the project's; the page it names is served here instead.
            text = Path(watch).read_text(encoding="utf-8")
            served = re.sub(r"https?://[^ ]*/releases/", f"http://127.0.0.1:{server.server_address[1]}/", text)
            Path(work, "watch").write_text(served, encoding="utf-8")
            uscan = check.output_of("uscan", "--no-conf", "--dehs", "--report", "--watchfile", f"{work}/watch",
                                    "--package", "nubrix", "--upstream-version", "0", may_fail=True)
    finally:
        server.shutdown()
        server.server_close()
    found = re.findall(r"<upstream-version>(.*)</upstream-version>", uscan)
    if found != [version]:
        stop("uscan", found="\n".join(found), version=version)
    print(f"uscan: the watch file finds version {version}")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *_: object) -> None:
        pass


def source_package(work: str, *tarball: str) -> str:
    """The source package made, then made again in another folder, another time zone and locale: the same .dsc
    and .debian.tar.xz; the .dsc's path."""
    make = ["bash", str(PACKAGING / "debian" / "make_source_package.sh")]
    dsc = check.output_of(*make, f"{work}/source", *tarball).strip()
    again = subprocess.run([*make, f"{work}/source-again/elsewhere", *tarball], stdout=subprocess.PIPE, text=True,
                           env=os.environ | {"TZ": "Pacific/Kiritimati", "LC_ALL": "et_EE.UTF-8"})
    if again.returncode:
        stop("unreadable", command="make_source_package.sh", error=f"status {again.returncode}")
    again_dsc = again.stdout.strip()

    def same(suffix: str) -> bool:
        first, second = Path(dsc.removesuffix(".dsc") + suffix), Path(again_dsc.removesuffix(".dsc") + suffix)
        return first.is_file() and second.is_file() and first.read_bytes() == second.read_bytes()

    if not (same(".dsc") and same(".debian.tar.xz")):
        diff = subprocess.run(["diff", dsc, again_dsc], stdout=subprocess.PIPE, text=True, errors="replace").stdout
        stop("not_reproducible", diff=" ".join(diff.splitlines()))
    shutil.rmtree(f"{work}/source-again")
    return dsc


def package_list(control: Path, field: str) -> str:
    """The packages a control file's field names, without versions or profiles."""
    text, inside = [], False
    for line in control.read_text(encoding="utf-8").splitlines():
        name = re.match(r"[A-Za-z-]+:", line)
        if name:
            inside = name.group(0).lower() == field.lower() + ":"
            line = line[name.end():]
        if inside:
            text.append(line)
    names = {re.sub(r"[(<\[].*", "", name).replace(" ", "") for name in ",".join(text).split(",")}
    return ",".join(sorted(names - {"", "@", "debhelper-compat", "nubrix"}))


def chroot_tarball(chroots: str, log_dir: str, name: str, suite: str, variant: str, packages: str,
                   extension: str) -> str:
    """The path of a cached mmdebstrap tarball, made if missing, stale (a week old) or made of something
    else."""
    made_by = check.output_of("mmdebstrap", "--version").rstrip("\n")
    key = hashlib.sha256(f"{suite}\n{variant}\n{packages}\n{MIRROR}\n{made_by}\n".encode()).hexdigest()[:16]
    file = Path(chroots, f"{name}-{key}.{extension}")
    week_ago = time.time() - 7 * 24 * 3600
    for old in Path(chroots).glob(f"{name}-*"):
        if old.lstat().st_mtime <= week_ago or old.name != file.name:
            subprocess.run(["rm", "-rf", str(old)], check=True)
    if not file.is_file():
        start = time.monotonic()
        # mmdebstrap tells the format by the name's ending: the tarball is made under a name that keeps it.
        new = f"{chroots}/new-{name}.{extension}"
        run(f"mmdebstrap-{name}", "mmdebstrap", f"--variant={variant}", *([f"--include={packages}"] if packages else []),
            suite, new, MIRROR, log_dir=log_dir)
        os.replace(new, file)
        print(f"made {file.name} ({seconds(start)})", file=sys.stderr)
    return str(file)


def in_root(root: str, *command: str) -> list[str]:
    """COMMAND run in the root folder ROOT, with a /proc of its own in a mount namespace of its own: the
    machine's mounts are left alone."""
    return ["unshare", "--mount", "--pid", "--fork", "sh", "-c",
            'root=$1 && shift && mount -t proc proc "$root/proc" && exec chroot "$root" "$@"', "sh", root, *command]


def subordinate_ids(*files: Path) -> None:
    """Subordinate ids for root in each of FILES (/etc/subuid, /etc/subgid), which sbuild and autopkgtest need
    in unshare mode: added only where root has none, after every range already given."""
    for file in files:
        try:
            lines = file.read_text(encoding="utf-8").splitlines()
        except OSError:
            lines = []
        if any(line.startswith("root:") for line in lines):
            continue
        ends = [int(fields[1]) + int(fields[2]) for fields in (line.split(":") for line in lines)
                if len(fields) >= 3 and fields[1].isdigit() and fields[2].isdigit()]
        start = max([100000, *ends])
        with open(file, "a", encoding="utf-8") as ids:
            ids.write(f"root:{start}:65536\n")
        print(f"{file} had no subordinate ids for root: added root:{start}:65536")


def everything(work_dir: str, *tarball: str) -> None:
    total = time.monotonic()
    if check.output_of("id", "-u").strip() != "0":
        stop("not_root")
    os.makedirs(work_dir, exist_ok=True)
    work = os.path.realpath(work_dir)
    chroots, log_dir, out = f"{work}/chroots", f"{work}/logs", f"{work}/out"
    for name in ("out", "source", "logs", "trixie-root", "reprotest", "page", "probe"):
        subprocess.run(["rm", "-rf", f"{work}/{name}"], check=True)
    for folder in (chroots, log_dir, out, f"{work}/page"):
        os.makedirs(folder, exist_ok=True)
    subordinate_ids(Path("/etc/subuid"), Path("/etc/subgid"))

    start = time.monotonic()
    dsc = source_package(work, *tarball)
    version = re.search(r"^Version: (.*)$", Path(dsc).read_text(encoding="utf-8"), re.MULTILINE).group(1)
    upstream = version.rsplit("-", 1)[0]
    print(f"source package: {Path(dsc).name}, made twice the same ({seconds(start)})", flush=True)
    debian = PACKAGING / "debian"
    overrides(debian)

    # Uncompressed but for piuparts' base, which must be gzipped: compressing the build chroot took a minute
    # of two cores. The three are made at once (mostly downloads); sbuild waits for its own alone.
    start = time.monotonic()
    build_packages = (f"apt-utils,{package_list(debian / 'control', 'Build-Depends')},"
                      f"{package_list(debian / 'tests' / 'control', 'Depends')}")
    with concurrent.futures.ThreadPoolExecutor(3) as pool:
        tarballs = [pool.submit(chroot_tarball, chroots, log_dir, *row) for row in (
            ("bookworm-build", "bookworm", "buildd", build_packages, "tar"),
            ("bookworm-piuparts", "bookworm", "minbase", "", "tar.gz"),
            ("trixie-lintian", "trixie", "apt", "lintian", "tar"))]
        build_tarball = tarballs[0].result()
        print(f"the build chroot's tarball ready ({seconds(start)})", flush=True)

        # sbuild: Distribution is the changelog's, the chroot is Debian 12's; the suite and lintian and the
        # other tools run here, below. dpkg-buildpackage runs through a wrapper, bind-mounted from here.
        start = time.monotonic()
        probe = Path(work, "probe")
        probe.mkdir()
        (probe / "network").write_text(NETWORK_PROBE, encoding="utf-8")
        probe.chmod(0o755)
        (probe / "network").chmod(0o755)
        (probe / "sbuildrc").write_text(
            "$build_env_cmnd = '/srv/nubrix-probe/network';\n"
            f"$unshare_bind_mounts = [ {{ directory => '{probe}', mountpoint => '/srv/nubrix-probe' }} ];\n1;\n",
            encoding="utf-8")
        distribution = check.output_of("dpkg-parsechangelog", "-l", str(debian / "changelog"), "-S",
                                       "Distribution").strip()
        run("sbuild", "sbuild", "--chroot-mode=unshare", f"--chroot={build_tarball}", f"--dist={distribution}",
            "--no-arch-all", "--no-run-lintian", "--no-run-piuparts", "--no-run-autopkgtest", "--nolog",
            f"--jobs={len(os.sched_getaffinity(0))}", dsc, log_dir=log_dir, cwd=out,
            env=os.environ | {"SBUILD_CONFIG": str(probe / "sbuildrc")})
        changes = f"nubrix_{version}_amd64.changes"
        deb = f"{out}/nubrix_{version}_amd64.deb"
        print(f"sbuild: built {Path(deb).name} ({seconds(start)})", flush=True)
        build_log(f"{log_dir}/sbuild.log")

        start = time.monotonic()
        piuparts_base, trixie = tarballs[1].result(), tarballs[2].result()
    print(f"the other chroot tarballs ready ({seconds(start)})", flush=True)

    start = time.monotonic()
    source = Path(dsc).parent
    for file in (dsc, dsc.removesuffix(".dsc") + ".debian.tar.xz", f"{source}/nubrix_{upstream}.orig.tar.gz"):
        shutil.copy(file, out)
    lintian_version = check.output_of("lintian", "--version").strip()
    lintian_tags(f"Debian 12's, {lintian_version}", "lintian", Path(dsc).name, changes, cwd=out)
    root = f"{work}/trixie-root"
    os.makedirs(f"{root}/srv/package")
    check.output_of("tar", "-C", root, "-xf", trixie)
    for file in Path(out).iterdir():
        shutil.copy(file, f"{root}/srv/package/")
    lintian_version = check.output_of(*in_root(root, "lintian", "--version")).strip()
    lintian_tags(f"Debian 13's, {lintian_version}",
                 *in_root(root, "sh", "-c", 'cd /srv/package && exec lintian "$@"', "lintian", Path(dsc).name, changes))
    subprocess.run(["rm", "-rf", root], check=True)
    print(f"lintian: Debian 12's and 13's ({seconds(start)})", flush=True)

    start = time.monotonic()
    log = run("autopkgtest", "autopkgtest", "--no-built-binaries", dsc, deb, "--", "unshare", "--release", "bookworm",
              "--tarball", build_tarball, log_dir=log_dir)
    results = re.findall(r"^installed-tool +[A-Z]+.*$", Path(log).read_text(encoding="utf-8", errors="replace"),
                         re.MULTILINE)
    print(f"autopkgtest: {results[-1] if results else ''} ({seconds(start)})", flush=True)

    start = time.monotonic()
    run("piuparts", "piuparts", "--no-eatmydata", f"--basetgz={piuparts_base}", "--distribution=bookworm",
        f"--mirror={MIRROR}", deb, log_dir=log_dir)
    print(f"piuparts: passed ({seconds(start)})", flush=True)

    # Every variation but user_group, which needs a second build user and sudo, neither of which this machine
    # has; the time is always faked (reprotest would otherwise choose at random whether to).
    start = time.monotonic()
    log = run("reprotest", "env", "DEB_BUILD_OPTIONS=nocheck", "reprotest", "--verbosity", "1", "--no-diffoscope",
              "--vary=-user_group", "--vary=time.faketimes+=+397days+7hours+13minutes", "--store-dir",
              f"{work}/reprotest", dsc, "--", "null", log_dir=log_dir)
    varied = " ".join(re.findall(r'build "experiment-1": .*', Path(log).read_text(encoding="utf-8", errors="replace")))
    print(f"reprotest: reproduced with {varied} ({seconds(start)})", flush=True)

    start = time.monotonic()
    page = Path(work, "page")
    shutil.copy(f"{source}/nubrix_{upstream}.orig.tar.gz", page / f"nubrix-{upstream}.tar.gz")
    # The other artefacts of a release beside it, which the watch file must not take for the source.
    for name in (f"nubrix-{upstream}-x86_64-linux.tar.gz", f"nubrix-{upstream}-riscv64-linux.tar.gz",
                 f"nubrix-{upstream}-aarch64-linux.tar.gz", f"nubrix-{upstream}-1.src.rpm", "SHA256SUMS"):
        (page / name).write_bytes(b"")
    uscan_finds(str(debian / "watch"), str(page), upstream)
    print(f"Debian source package: every check passed ({seconds(total)} in all)")


def main() -> None:
    argv = sys.argv[1:]
    if argv == ["--failures"]:
        check.arguments(1)
    command, rest = (argv[0], argv[1:]) if argv else ("", [])
    least, most = ARGUMENTS.get(command, (1, 0))
    if len(rest) < least or (most is not None and len(rest) > most):
        print(f"usage: {USAGE}", file=sys.stderr)
        sys.exit(2)
    if command == "all":
        everything(*rest)
    elif command == "lintian":
        lintian_tags(rest[0], "lintian", *rest[1:])
    elif command == "overrides":
        overrides(Path(rest[0]))
    elif command == "build-log":
        build_log(rest[0])
    elif command == "uscan":
        uscan_finds(*rest)
    elif command == "source-package":
        os.makedirs(rest[0], exist_ok=True)
        print(source_package(os.path.realpath(rest[0]), *rest[1:]))
    elif command == "chroot-tarball":
        os.makedirs(rest[0], exist_ok=True)
        print(chroot_tarball(rest[0], rest[0], *rest[1:]))
    elif command == "subordinate-ids":
        subordinate_ids(*map(Path, rest))
    else:
        print(f"{rest[1]}: passed, its log: {run(rest[1], *rest[2:], log_dir=rest[0])}")


if __name__ == "__main__":
    main()
