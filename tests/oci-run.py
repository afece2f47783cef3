#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the program of an OCI bundle in a container of runc's, with this
process's standard input, output and error as the container's own, and
exits with the container's status:

    oci-run.py BUNDLE [ARG...]

A plain `runc run` relays the container's output through pipes of its own,
and so hides whether a write failed. Here runc starts the container
detached, which hands it these descriptors themselves; this process, a
subreaper, takes the container's process over when runc has gone, reaps it
and returns its status. Each run has a bundle of its own beside BUNDLE's
rootfs (read-only, the program's ARGs after its entrypoint, no terminal)
and a runc state folder of its own under TMPDIR, so runs at once do not
meet. Run by a user who is not root, the container is rootless: in a user
namespace of its own whose one id, its root, is that user, and the
program runs as it. (runc gives the container's standard output to the
user it runs as: to any other id, a file of the test's that this user
made could no longer be read back.)

Its own failures, which say nothing about the program, are lines on
standard error that begin with "oci-run:", and status 125.
"""
import ctypes
import json
import os
import shutil
import subprocess
import sys
import tempfile

PR_SET_CHILD_SUBREAPER = 36


def trouble(what):
    sys.stderr.write("oci-run: %s\n" % what)
    sys.exit(125)


def rootless(config):
    """Makes CONFIG's container one that this user may run, as the module's
    docstring says: no cgroup settings either, which a user may not make."""
    linux = config.setdefault("linux", {})
    linux["uidMappings"] = [{"containerID": 0, "hostID": os.getuid(), "size": 1}]
    linux["gidMappings"] = [{"containerID": 0, "hostID": os.getgid(), "size": 1}]
    namespaces = linux.setdefault("namespaces", [])
    if not any(n.get("type") == "user" for n in namespaces):
        namespaces.append({"type": "user"})
    linux.pop("resources", None)
    linux.pop("cgroupsPath", None)
    config["process"]["user"] = {"uid": 0, "gid": 0}


def main():
    if len(sys.argv) < 2:
        trouble("usage: oci-run.py BUNDLE [ARG...]")
    bundle = os.path.abspath(sys.argv[1])
    runc = shutil.which("runc")
    if not runc:
        trouble("runc is not installed (Debian: runc)")
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        trouble("cannot become a subreaper")

    work = tempfile.mkdtemp(prefix="oci-run.")
    name = os.path.basename(work)
    status = 125
    state = os.path.join(work, "state")
    started = False
    try:
        with open(os.path.join(bundle, "config.json")) as f:
            config = json.load(f)
        config["process"]["terminal"] = False
        config["process"]["args"] = config["process"]["args"][:1] + sys.argv[2:]
        config["root"] = {"path": os.path.join(bundle, "rootfs"), "readonly": True}
        if os.geteuid() != 0:
            rootless(config)
        with open(os.path.join(work, "config.json"), "w") as f:
            json.dump(config, f)
        pid_file = os.path.join(work, "pid")
        run = subprocess.run(
            [runc, "--root", state, "run", "--detach", "--bundle", work,
             "--pid-file", pid_file, name],
            stderr=subprocess.PIPE)
        started = True
        if run.returncode != 0:
            trouble("runc could not start the container: "
                    + run.stderr.decode(errors="replace").strip())
        with open(pid_file) as f:
            pid = int(f.read())
        # runc has gone: the container's process is this one's child now.
        while True:
            try:
                _, wait = os.waitpid(pid, 0)
                break
            except ChildProcessError:
                trouble("the container's process %d is not this one's to reap" % pid)
            except InterruptedError:
                continue
        status = (os.WEXITSTATUS(wait) if os.WIFEXITED(wait)
                  else 128 + os.WTERMSIG(wait))
    except (OSError, ValueError, KeyError) as e:
        trouble(str(e))
    finally:
        # Whatever runc made of it goes, the container having run or not.
        if started:
            subprocess.run([runc, "--root", state, "delete", "--force", name],
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(status)


main()
