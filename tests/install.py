#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Installs a build under umask 077 and checks the modes of what it makes.

    install.py BUILD

`cmake --install BUILD --component program` (what a plain install
installs), into a DESTDIR of its own with the prefix /usr/local: every
folder that it makes is 755, the programs in bin 755 and every other file
644, whatever the umask. The component's own manifest
(install_manifest_program.txt) is the only file that it writes in BUILD;
the install_manifest.txt of an install by hand is left alone.

The exit statuses are the harness's (tests/harness.sh).
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # the suite leaves the source tree alone
import harness  # noqa: E402 - the tools' environment (tests/harness.py)

name = harness.name = "install.modes"


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        sys.exit(99)
    build = sys.argv[1]
    cmake = os.environ.get("CMAKE_COMMAND", "cmake")
    tmp = tempfile.mkdtemp(prefix="tolva-hello-test.")
    try:
        sys.exit(check(cmake, build, tmp))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def check(cmake, build, tmp):
    root = os.path.join(tmp, "root")
    log = os.path.join(tmp, "log")
    env = dict(os.environ, DESTDIR=root)
    old = os.umask(0o077)
    try:
        with open(log, "wb") as f:
            status = subprocess.call(
                [cmake, "--install", build, "--component", "program",
                 "--prefix", "/usr/local"],
                env=env, stdin=subprocess.DEVNULL, stdout=f,
                stderr=subprocess.STDOUT)
    except OSError as e:
        sys.stderr.write("%s: set-up error, not a fault of the program: "
                         "cannot run %s: %s\n" % (name, cmake, e))
        return 99
    finally:
        os.umask(old)
    if status != 0:
        with open(log, "rb") as f:
            sys.stderr.write(f.read().decode(errors="replace"))
        sys.stderr.write("%s: cmake --install failed (%d)\n" % (name, status))
        return 1
    wrong, files = [], 0
    for folder, folders, names in os.walk(root):
        mode = stat.S_IMODE(os.lstat(folder).st_mode)
        if mode != 0o755:
            wrong.append("%s/ is %o, not 755" % (os.path.relpath(folder, root),
                                                 mode))
        for n in names:
            path = os.path.join(folder, n)
            relative = os.path.relpath(path, root)
            want = 0o755 if relative.startswith("usr/local/bin/") else 0o644
            mode = stat.S_IMODE(os.lstat(path).st_mode)
            files += 1
            if mode != want:
                wrong.append("%s is %o, not %o" % (relative, mode, want))
    if not files:
        sys.stderr.write("%s: the install put no file in %s\n" % (name, root))
        return 1
    for line in wrong:
        sys.stderr.write("%s: under umask 077, %s\n" % (name, line))
    if not wrong:
        print("%s: %d files, every folder 755" % (name, files))
    return 1 if wrong else 0


if __name__ == "__main__":
    main()
