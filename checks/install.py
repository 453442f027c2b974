#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An installation of the tool, checked three ways:

 - layout: cmake --install puts the executable built here, the compressed manual page and changelog, NEWS,
   the copyright file and the bash, zsh and fish completions where a distribution expects them, under a
   prefix and DESTDIR, nothing else (lintian's override is the Debian package's alone), the .gz files are
   gzip files, and the installed tool counts bytes and lines;
 - uninstall: after cmake --install --prefix /usr/local (below the staging folder, into a /usr/local laid out
   as Debian's base-files and zsh lay it out), the README's uninstall commands leave it as it was;
 - loading: installed under /usr/local, by cmake --install or as the README unpacks a static tarball, the
   completions load in zsh and fish started as a user starts them, and `nubrix -<TAB>` offers the flags.

A check cannot install into the machine's /usr/local. As root it does not need to: it installs in a mount
namespace of its own, private, with an empty tmpfs mounted over /usr/local. The shells started there are the
machine's, with their compiled-in search paths and their configuration under /etc untouched; they see
/usr/local exactly as after a real installation, and nothing outside the namespace sees anything. (A prefix
of another name would need the shells told about it, which for zsh is not how /usr/local works.) Without
root, mount or unshare the loading is not checked, and neither is a shell that is not installed.

zsh runs interactively in a pseudo-terminal, with no environment but HOME, PATH and TERM, and a ~/.zshrc of
the two lines that enable completion (those of Debian's newuser.zshrc.recommended, since Debian's
/etc/zsh/zshrc does not): it is typed "nubrix -" and a TAB, and must list the flags, not the file named
"-dash.txt" in its working folder. fish is asked what a TAB would offer (complete -C, which runs the same
completion loading) with its whole configuration: fish reads no folder under /usr/local unless XDG_DATA_DIRS
names /usr/local/share, and the README says to set exactly XDG_DATA_DIRS=/usr/local/share:/usr/share, so that
and nothing else is added to its environment. What fish offers is compared whole, each flag with the
description fish shows beside it. Skipped (77) when the layout passed but the loading could not be checked in
full.

  install.py build CMAKE BUILD_DIR TOOL STAGING_DIR README   (TOOL the executable BUILD_DIR built)
  install.py tarball TARBALL                                (a static tarball of packaging/pack.sh)
"""

from __future__ import annotations

import gzip
import os
import pty
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check import FAILED, SKIP, Check  # noqa: E402

FAILURES = {
    "no_executable": "cmake --install installed no executable {path}",
    "missing": "cmake --install did not install {path}",
    "more": "cmake --install also installed: {files}",
    "not_gzip": "cmake --install installed {file}, which is not a gzip file",
    "miscounts": "the installed tool printed '{size}'",
    "miscounts_lines": "the installed tool's -l printed '{lines}', not {newlines}",
    "not_the_tool_built": "cmake --install installed {path}, which is not the tool built here, {tool}",
    "no_uninstall": "{readme} gives no uninstall for cmake --install (an sh block after 'To uninstall')",
    "uninstall_fails": "the README's uninstall failed: {commands}",
    "uninstall_leaves": "the README's uninstall leaves /usr/local otherwise than before the install (< before, > after):",
    "zsh": "zsh, after {label}, completes nubrix -<TAB> thus:",
    "fish_offers": "fish, after {label}, offers [{offers}] for nubrix -<TAB>, not [-- -c -h -l]",
    "fish_describes": "fish, after {label}, describes the flags of nubrix -<TAB> otherwise:",
}
USAGE = "install.py build CMAKE BUILD_DIR TOOL STAGING_DIR README | tarball TARBALL"
ARGUMENTS = {"build": 6, "tarball": 2}
FILES = ["bin/nubrix", "share/man/man1/nubrix.1.gz", "share/doc/nubrix/NEWS", "share/doc/nubrix/changelog.gz",
         "share/doc/nubrix/copyright", "share/bash-completion/completions/nubrix", "share/zsh/site-functions/_nubrix",
         "share/fish/vendor_completions.d/nubrix.fish"]
# The flags fish offers for nubrix -<TAB>, each with its description, in name order.
FISH_FLAGS = ["--\tend of the flags", "-c\tprint the byte counts", "-h\tprint the usage listing",
              "-l\tprint the line counts"]
# The listing zsh prints below the line, as its completion offers them: "--  -c  -h  -l".
ZSH_FLAGS = re.compile(r"-- +-c +-h +-l *")
PATH = "/usr/local/bin:/usr/bin:/bin"
OWN_NAMESPACE = Path(__file__).resolve().parent.parent / "tests" / "own_namespace.sh"


def quoted(text: str) -> None:
    for line in text.splitlines():
        print(f"  | {line}")


def tree(folder: Path) -> list[str]:
    """Every path under FOLDER, itself as ".", folders and links too, as find lists them, in byte order."""
    paths = ["."]
    for top, folders, files in os.walk(folder):
        paths += [os.path.join(".", os.path.relpath(os.path.join(top, name), folder)) for name in folders + files]
    return sorted(paths, key=os.fsencode)


def uninstall_block(readme: str) -> str:
    """The README's sh block after "To uninstall", in that paragraph: a heading or a block of another kind
    first, and there is none."""
    found = inside = False
    lines = []
    for line in Path(readme).read_text(encoding="utf-8").splitlines():
        if not found:
            found = line.startswith("To uninstall")
        elif not inside:
            if line == "```sh":
                inside = True
            elif line.startswith("#") or line.startswith("```"):
                break
        elif line == "```":
            break
        else:
            lines.append(line)
    return "\n".join(lines)


def layout(check: Check, cmake: str, build: str, tool: str, stage: Path, readme: str) -> None:
    shutil.rmtree(stage, ignore_errors=True)
    check.output_of("env", f"DESTDIR={stage}", cmake, "--install", build, "--prefix", "/opt/nubrix")
    root = stage / "opt/nubrix"
    if not (root / "bin/nubrix").is_file() or not os.access(root / "bin/nubrix", os.X_OK):
        check.fail("no_executable", path=root / "bin/nubrix")
        sys.exit(FAILED)
    for file in FILES:
        if not (root / file).is_file():
            check.fail("missing", path=root / file)
            sys.exit(FAILED)
    # Nothing else: lintian's override and zsh's Debian folder belong to the Debian package alone.
    more = [path.removeprefix("./opt/nubrix/") for path in tree(stage) if not (stage / path).is_dir() or
            (stage / path).is_symlink()]
    more = [path for path in more if path not in FILES]
    if more:
        check.fail("more", files=" ".join(more))
        sys.exit(FAILED)
    for file in ("share/man/man1/nubrix.1.gz", "share/doc/nubrix/changelog.gz"):
        try:
            with gzip.open(root / file) as text:
                while text.read(1 << 16):
                    pass
        except (OSError, EOFError):
            check.fail("not_gzip", file=file)
            sys.exit(FAILED)
    counted = root / "share/doc/nubrix/copyright"
    size = check.output_of(str(root / "bin/nubrix"), "-c", str(counted)).rstrip("\n")
    if size != str(counted.stat().st_size):
        check.fail("miscounts", size=size)
        sys.exit(FAILED)
    newlines = counted.read_bytes().count(b"\n")
    lines = check.output_of(str(root / "bin/nubrix"), "-l", str(counted)).rstrip("\n")
    if lines != str(newlines):
        check.fail("miscounts_lines", lines=lines, newlines=newlines)
        sys.exit(FAILED)
    if (root / "bin/nubrix").read_bytes() != Path(tool).read_bytes():
        check.fail("not_the_tool_built", path=root / "bin/nubrix", tool=tool)
        sys.exit(FAILED)
    print(f"installed under {root}")

    # The README's uninstall, run on an install whose DESTDIR stands for /, with /usr/local in its commands
    # read as that. cmake --install lists in its manifest the paths without DESTDIR: the commands run from a
    # folder of their own, whose build/release/install_manifest.txt is this build's with DESTDIR before each
    # path, so that nothing of the machine's /usr/local is listed.
    uninstall = uninstall_block(readme)
    if not uninstall:
        check.fail("no_uninstall", readme=readme)
        sys.exit(FAILED)
    system = stage / "system"
    local = system / "usr/local"
    for folder in ("bin", "etc", "games", "include", "lib", "sbin", "src", "share/man", "share/zsh/site-functions"):
        (local / folder).mkdir(parents=True)
    (local / "man").symlink_to("share/man")
    before = tree(system)
    check.output_of("env", f"DESTDIR={system}", cmake, "--install", build, "--prefix", "/usr/local")
    top = stage / "top"
    (top / "build/release").mkdir(parents=True)
    manifest = Path(build, "install_manifest.txt").read_text(encoding="utf-8").splitlines()
    (top / "build/release/install_manifest.txt").write_text("".join(f"{system}{path}\n" for path in manifest))
    run = subprocess.run(["bash", "-euo", "pipefail", "-c", uninstall.replace("/usr/local", str(local))], cwd=top)
    if run.returncode:
        check.fail("uninstall_fails", commands="; ".join(uninstall.splitlines()))
        sys.exit(FAILED)
    after = tree(system)
    if after != before:
        check.fail("uninstall_leaves")
        for path in sorted(set(before) ^ set(after), key=os.fsencode):
            print(f"{'<' if path in before else '>'} {path}")
        sys.exit(FAILED)
    print("the README's uninstall leaves /usr/local as it was before cmake --install")


def can_load() -> bool:
    missing = ""
    if os.geteuid() != 0:
        missing += " root"
    if shutil.which("mount") is None:
        missing += " mount (package mount)"
    try:
        probe = subprocess.run(["bash", str(OWN_NAMESPACE), "mount"], capture_output=True, text=True)
        why = probe.stdout.strip() if probe.returncode else ""
    except OSError as error:
        why = str(error)
    if why:
        missing += f" a mount namespace of its own ({why})"
    if not missing:
        return True
    print(f"the completions' loading, for a /usr/local of its own, needs:{missing}")
    return False


def in_fresh_usr_local(install: str, cwd: Path, *command: str) -> list[str]:
    """COMMAND, run in CWD in a mount namespace whose /usr/local is an empty tmpfs, after the shell text
    INSTALL has installed there."""
    script = (f"mount -t tmpfs -o mode=0755 nubrix-usr-local /usr/local && {install} && cd {shlex.quote(str(cwd))}"
              ' && exec "$@"')
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", *command]


def drain(terminal: int) -> bytes:
    """What the terminal shows until nothing more comes for a second, at most 5 s."""
    screen = b""
    start = last = time.monotonic()
    while (now := time.monotonic()) < start + 5 and (not screen or now < last + 1):
        ready, _, _ = select.select([terminal], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(terminal, 4096)
            except OSError:  # the shell has gone: the terminal is closed
                chunk = b""
            if not chunk:
                break
            screen += chunk
            last = time.monotonic()
    return screen


def typed(command: list[str], line: str) -> str:
    """Starts COMMAND in a pseudo-terminal, types LINE and a TAB, and returns what the terminal showed."""
    pid, terminal = pty.fork()
    if pid == 0:
        try:
            os.execvp(command[0], command)
        finally:
            os._exit(127)
    try:
        screen = drain(terminal)
        try:
            os.write(terminal, line.encode() + b"\t")
        except OSError:
            pass
        screen += drain(terminal)
    finally:
        os.close(terminal)  # the shell's terminal hangs up
        for _ in range(50):
            if os.waitpid(pid, os.WNOHANG)[0]:
                break
            time.sleep(0.1)
        else:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
    return screen.decode(errors="replace").replace("\r", "")


def completions_load(check: Check, install: str, label: str) -> list[str]:
    """Installs by the shell text INSTALL under a fresh /usr/local and checks each shell's completion there.
    Returns the shells it could not check."""
    skipped = []
    zsh = shutil.which("zsh") is not None
    if not zsh:
        skipped.append("zsh")
    else:
        try:
            os.close(os.openpty()[0])
        except OSError:
            skipped.append("zsh (no pseudo-terminal: is /dev/pts mounted?)")
            zsh = False
    fish = shutil.which("fish") is not None
    if not fish:
        skipped.append("fish")
    with tempfile.TemporaryDirectory() as scratch:
        home, cwd = Path(scratch, "home"), Path(scratch, "cwd")
        home.mkdir()
        cwd.mkdir()
        (cwd / "-dash.txt").touch()
        (home / ".zshrc").write_text("autoload -Uz compinit\ncompinit\n")
        if zsh:
            screen = typed(in_fresh_usr_local(install, cwd, "env", "-i", f"HOME={home}", f"PATH={PATH}", "TERM=dumb",
                                              "zsh", "-i"), "nubrix -")
            if not any(ZSH_FLAGS.fullmatch(line) for line in screen.splitlines()) or "-dash.txt" in screen:
                check.fail("zsh", label=label)
                quoted(screen)
            else:
                print(f"zsh, after {label}: nubrix -<TAB> lists the flags")
        if fish:
            run = subprocess.run(in_fresh_usr_local(install, cwd, "env", "-i", f"HOME={home}", f"PATH={PATH}",
                                                    "XDG_DATA_DIRS=/usr/local/share:/usr/share", "fish", "-c",
                                                    'complete -C "nubrix -"'),
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
            listed = run.stdout.splitlines()
            offers = " ".join(sorted(line.split("\t")[0] for line in listed if line))
            if offers != "-- -c -h -l":
                check.fail("fish_offers", label=label, offers=offers)
                quoted(run.stdout)
            elif sorted(listed) != FISH_FLAGS:
                check.fail("fish_describes", label=label)
                quoted(run.stdout)
            else:
                print(f"fish, after {label}: nubrix -<TAB> offers the flags")
    return skipped


def main() -> None:
    check = Check(FAILURES, USAGE)
    mode, *arguments = check.arguments(ARGUMENTS.get(sys.argv[1] if len(sys.argv) > 1 else "", 0) or -1)
    if mode == "build":
        cmake, build, tool, stage, readme = arguments
        layout(check, cmake, build, tool, Path(stage), readme)
        label = "cmake --install --prefix /usr/local"
        install = f"{shlex.quote(cmake)} --install {shlex.quote(build)} --prefix /usr/local >/dev/null"
    else:
        (tarball,) = arguments
        # The README's command, word for word but for the tarball's name.
        label = "the README's tar command"
        install = (f"tar -xzf {shlex.quote(os.path.abspath(tarball))} --no-overwrite-dir --strip-components=1 "
                   "-C /usr/local --wildcards '*/bin/*' '*/share/*'")
    skipped = completions_load(check, install, label) if can_load() else ["loading"]
    if not check.failed and skipped:
        print(f"skipped: {' '.join(skipped)} (a shell not installed, or no namespace of its own)")
        sys.exit(SKIP)
    check.done(f"after {label}, the completions load in zsh and fish")


if __name__ == "__main__":
    main()
