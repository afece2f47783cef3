#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes the whole release into build/release/, reproducibly:

  python3 tools/release.py

run in a clone, or in the unpacked source tarball. It writes

  tolva-hello-VERSION.tar.gz             the source: the commit's files,
                                         byte for byte, under one folder, and
                                         MANIFEST, which names the commit and
                                         every file's mode and SHA-256
  the packages of CMakePresets.json      .deb, .rpm and the Windows .zips, as
                                         `cpack --preset NAME` makes them
  tolva-hello-VERSION-linux-ARCH.tar.gz  the static program of each Linux
                                         target that the presets release, its
                                         manual page, a README written for the
                                         archive (doc/archive-README.md),
                                         LICENSE, NEWS and musl's notice
  tolva-hello-VERSION-wasi.wasm          the WebAssembly module, and
  tolva-hello-VERSION-wasi.mjs           the script that runs it under Node
  tolva-hello-VERSION-oci.tar            an OCI image of the static programs,
                                         one platform each
  tolva-hello-VERSION.buildinfo          the commit, SOURCE_DATE_EPOCH and
                                         where it came from, and the Debian
                                         packages that made the rest
  SHA256SUMS                             for `sha256sum -c`, and with
                                         TOLVA_HELLO_SIGNING_KEY set to a
                                         GnuPG key, SHA256SUMS.asc and KEYS,
                                         the public keys that may sign it;
                                         without, UNSIGNED, which says so

Its sections run in the order below, each saying at its top what it makes
and what it checks:

   1. preflight      one release at a time; what a killed run left; the tree
                     is the commit; every tool and package is here
   2. identity       version, commit, SOURCE_DATE_EPOCH
   3. source         the source tarball, unpacked again; from here on, the
                     program that runs is the one in it
   4. builds         each preset that the release takes, from the tarball
   5. packages       cpack's packages
   6. static         the static archives
   7. wasm           the WebAssembly module and its script
   8. image          the OCI image
   9. buildinfo      what made it
  10. checksums      every file whole, and SHA256SUMS
  11. signature      SHA256SUMS.asc, where a key is given
  12. publish        build/release.new takes the place of build/release

Two of its steps run on their own too, for the tests:

  release.py image LAYOUT STORE VERSION COMMIT EPOCH OS/ARCH[/VARIANT]=PROGRAM...
                   --notice NAME=FILE...
  release.py sums FOLDER KEYS WORK FILE...

Every step runs with umask 022, in UTC and the C locale, and packs as root
or under fakeroot, so that the builder's settings reach no file; every time
in every file is SOURCE_DATE_EPOCH. The same commit thus gives the same
bytes in any folder, at any time, for any builder with the same Debian
packages. Nothing looks like a release unless it is one: every step's
failure fails it, naming the step; the files are made in build/release.new
and checked there, and only then take the place of build/release. A run
that fails or is stopped (SIGINT, SIGTERM, SIGHUP) leaves the last complete
release, or none, and no work folder; one killed outright leaves what the
next run removes, saying so. The lock, build/release.lock, is held by every
process of the release, so that a second one is refused for as long as any
of them lives.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# Python puts the folder of the script first on its module path, where a
# file named like a module of the standard library would run in its place.
# The release runs isolated (-I); this keeps that folder out of a run
# started without it too, before anything else is imported.
sys.path[:] = [p for p in sys.path if p and os.path.abspath(p) != HERE]
# The tree that it releases is left as it was: no __pycache__ of the
# modules that it loads from it.
sys.dont_write_bytecode = True

# The Python that runs the release, Debian's, whichever one started it: the
# .buildinfo names its package.
PYTHON = "/usr/bin/python3"
# All that the release keeps of its caller's environment. It sets the
# locale, the time zone, HOME and TMPDIR for its tools itself.
PROXIES = tuple(name for base in ("http", "https", "ftp", "all", "no")
                for name in (base + "_proxy", base.upper() + "_PROXY"))
KEPT = ("PATH", "HOME", "TMPDIR", "SOURCE_DATE_EPOCH", "TOLVA_HELLO_SIGNING_KEY",
        "GNUPGHOME") + PROXIES


def kept_environment():
    """Replaces the environment with what the release keeps of it, and its
    locale and time zone, before any tool runs."""
    kept = {name: os.environ[name] for name in KEPT if name in os.environ}
    os.environ.clear()
    os.environ.update(kept)
    os.environ.update({"LC_ALL": "C", "TZ": "UTC0"})


def on_debian_python(args):
    """The release and its second half, before anything else is imported:
    what is kept of the environment, on Debian's Python, isolated from the
    tree, PYTHONPATH and the user's site."""
    if args and not (args[0] == "continue" and len(args) == 2):
        return
    kept_environment()
    if sys.flags.isolated and sys.executable == PYTHON:
        return
    if not os.path.isfile(PYTHON):
        sys.exit("release: the release runs on Debian's python3, and there is no %s "
                 "(Debian: python3-minimal)" % PYTHON)
    os.execv(PYTHON, [PYTHON, "-I", os.path.abspath(__file__)] + args)


if __name__ == "__main__":
    on_debian_python(sys.argv[1:])

import fcntl  # noqa: E402
import hashlib  # noqa: E402
import json  # noqa: E402
import re  # noqa: E402
import shutil  # noqa: E402
import signal  # noqa: E402
import subprocess  # noqa: E402
import tarfile  # noqa: E402
import tempfile  # noqa: E402
import time  # noqa: E402
import types  # noqa: E402
import zipfile  # noqa: E402


UNSIGNED = """\
This release is not signed: it has no SHA256SUMS.asc, and no KEYS to check
one with. SHA256SUMS lists every file of it, for sha256sum -c; it tells a
file damaged on its way, not who made it.
"""


def say(text):
    """A line of the release's log. A terminal that has hung up (EIO) or a
    closed pipe ends the log, never the release or its clean-up."""
    try:
        print("release: " + text, flush=True)
    except (OSError, ValueError):
        try:
            sys.stdout = open(os.devnull, "w")
        except OSError:
            pass


class Failed(Exception):
    """A step of the release failed; the text says which, and why."""


class Stopped(Exception):
    def __init__(self, number):
        Exception.__init__(self, number)
        self.number = number


def module_of(source, name, path):
    """The module of the Python source SOURCE (bytes), as NAME; PATH names
    it in messages."""
    module = types.ModuleType(name)
    module.__file__ = path
    sys.modules[name] = module
    exec(compile(source, path, "exec"), module.__dict__)
    return module


def load(path, name):
    """The module of the Python file PATH, as NAME."""
    with open(path, "rb") as f:
        return module_of(f.read(), name, path)


def names_of(text):
    """The names of tools/tool-environment: one a line, # for comments."""
    return [line.strip() for line in text.splitlines()
            if line.strip() and not line.lstrip().startswith("#")]


def version_of(text):
    """The version of CMakeLists.txt's project(), or None."""
    m = re.search(r"project\(tolva-hello\s+VERSION ([0-9.]+)", text)
    return m.group(1) if m else None


def news_version_of(text):
    """The upstream version of NEWS's top entry (a Debian changelog), or
    None."""
    m = re.match(r"^tolva-hello \(([^)\s]+)\)", text)
    if not m:
        return None
    return re.sub(r"-[^-]*$", "", m.group(1)) if "-" in m.group(1) else m.group(1)


def blob_id(data, length):
    """Git's id of a blob holding DATA, as a SHA-1 or SHA-256 (LENGTH
    hexadecimal digits)."""
    header = b"blob %d\0" % len(data)
    if length == 40:
        return hashlib.sha1(header + data).hexdigest()
    return hashlib.sha256(header + data).hexdigest()


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def write_checked(path, text):
    """PATH holds TEXT, as read back: a full disk does not always fail a
    write of a few bytes."""
    data = text.encode("utf-8")
    with open(path, "wb") as f:
        f.write(data)
        f.flush()
        os.fsync(f.fileno())
    with open(path, "rb") as f:
        if f.read() != data:
            raise Failed("%s could not be written whole (is the disk full?)" % path)


def copy_checked(source, target):
    """TARGET is a copy of SOURCE, byte for byte, whatever the file systems
    of the two; its mode is the umask's."""
    try:
        shutil.copyfile(source, target)
    except OSError as e:
        raise Failed("%s could not be copied to %s: %s" % (source, target, e))
    if sha256(source) != sha256(target):
        raise Failed("%s could not be copied to %s whole" % (source, target))


def which(command):
    return shutil.which(command)


def ended(returncode):
    """How a command ended, from subprocess's return code: a status, or the
    signal that killed it (SIGXFSZ is a file over the size limit)."""
    if returncode < 0:
        try:
            return "killed by %s" % signal.Signals(-returncode).name
        except ValueError:
            return "killed by signal %d" % -returncode
    return "status %d" % returncode


class Runner:
    """Runs the release's commands: each in a session of its own, which a
    signal to the release ends; each holding the lock's descriptor, so that
    the lock lives as long as any of them."""

    def __init__(self, lock_fd, parent=None):
        self.lock_fd = lock_fd
        self.current = None
        self.grace = 10
        self.count = 0
        # In the tarball's program: the pid of the release's first process,
        # whose end ends this one, once its command has ended.
        self.parent = parent

    def check_parent(self):
        if self.parent is not None and os.getppid() != self.parent:
            raise Failed("the release's first process (%d) has ended: stopping" % self.parent)

    def popen(self, command, **options):
        """Starts COMMAND, as the one that a stop ends. A stop that comes
        while it starts waits until it is known, so that none runs on
        unseen."""
        self.count += 1
        HELD[0] += 1
        try:
            self.current = subprocess.Popen(command, pass_fds=(self.lock_fd,),
                                            start_new_session=True, **options)
        except OSError as e:
            raise Failed("%s cannot be run: %s" % (command[0], e))
        finally:
            HELD[0] -= 1
        if HELD[1]:
            raise Stopped(HELD[1].pop())
        return self.current

    def run(self, step, command, cwd=None, capture=False, stdin=None,
            input_bytes=None, may_fail=False, quiet_errors=False, env=None, grace=10):
        """Runs COMMAND, which must succeed (unless MAY_FAIL), and returns
        (status, stdout bytes or None). A stop gives it GRACE seconds to
        end after SIGTERM."""
        self.check_parent()
        self.grace = grace
        proc = self.popen(command, cwd=cwd, env=env,
                          stdin=subprocess.PIPE if input_bytes is not None else stdin,
                          stdout=subprocess.PIPE if capture else None,
                          stderr=subprocess.DEVNULL if quiet_errors else None)
        try:
            out, _ = proc.communicate(input_bytes)
        finally:
            if proc.poll() is not None:
                self.current = None
        self.current = None
        self.check_parent()
        if proc.returncode != 0 and not may_fail:
            raise Failed("%s: '%s' failed (%s)"
                         % (step, " ".join(command), ended(proc.returncode)))
        return proc.returncode, out

    def output(self, step, command, **options):
        return self.run(step, command, capture=True, **options)[1].decode("utf-8", "replace")

    def stop_current(self):
        """Ends the session of the command that runs, if any: TERM, then its
        grace (ten seconds, unless it said otherwise), then KILL."""
        proc = self.current
        if proc is None:
            return
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except OSError:
            pass
        deadline = time.time() + self.grace
        while time.time() < deadline:
            if proc.poll() is not None:
                try:
                    os.killpg(proc.pid, 0)
                except OSError:
                    return
            time.sleep(0.1)
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except OSError:
            pass
        proc.wait()


# The archives: their members sorted by name, owned by 0:0, with modes 644
# and 755 (only a file's executable bit comes from the file system), every
# time SOURCE_DATE_EPOCH; gzip writes no name or time.
def archive(r, file, folder, members):
    if file.endswith(".gz"):
        tar = file[:-len(".gz")]
    else:
        tar = file
    r.run("archive %s" % file,
          ["tar", "--sort=name", "--format=gnu", "--owner=0", "--group=0", "--numeric-owner",
           "--mtime=@%s" % r.epoch, "--mode=u+rwX,go=rX", "--hard-dereference",
           "-C", folder, "-cf", os.path.join(r.work, tar)] + members)
    if file.endswith(".gz"):
        r.run("archive %s" % file, ["gzip", "-9n", os.path.join(r.work, tar)])
    copy_checked(os.path.join(r.work, file), os.path.join(r.stage, file))
    r.released.append(file)


class Release:
    def __init__(self, root):
        self.root = root
        self.build = os.path.join(root, "build")
        self.out = os.path.join(self.build, "release")
        self.stage = os.path.join(self.build, "release.new")
        self.old = os.path.join(self.build, "release.old")
        self.lock_path = os.path.join(self.build, "release.lock")
        self.record = os.path.join(self.build, "release.work")
        self.work = None
        self.runner = None
        self.released = []
        self.section_started = None
        self.step = "preflight"
        self.sections = 12
        self.key = os.environ.get("TOLVA_HELLO_SIGNING_KEY", "")
        self.image_made = False

    # -- how it runs ------------------------------------------------------

    def section(self, number, title):
        if self.runner is not None:
            self.runner.check_parent()
        self.section_ended()
        self.section_started = time.time()
        self.step = title
        say("%d/%d %s" % (number, self.sections, title))

    def section_ended(self):
        if self.section_started is not None:
            say("  (%.1f s)" % (time.time() - self.section_started))
        self.section_started = None

    def run(self, step, command, **options):
        return self.runner.run(step, command, **options)

    def output(self, step, command, **options):
        return self.runner.output(step, command, **options)

    def clean(self, quiet=False):
        """Removes the work folder that the record names, the half-made
        release and the record; puts back the last release where a run
        ended while swapping it for the new one. Returns what it removed."""
        removed = []
        work = None
        try:
            with open(self.record, encoding="utf-8") as f:
                for line in f:
                    if line.startswith("work "):
                        work = line[len("work "):].rstrip("\n")
        except OSError:
            pass
        if work and re.search(r"/tolva-hello-release\.[A-Za-z0-9_]{6,}$", work) \
                and os.path.isdir(work):
            self.kill_agent(os.path.join(work, "keys"))
            self.remove(work)
            if not os.path.isdir(work):
                removed.append(work)
        if os.path.exists(self.stage):
            self.remove(self.stage)
            if not os.path.exists(self.stage):
                removed.append(self.stage)
        if os.path.isdir(self.old):
            if os.path.isdir(self.out):
                self.remove(self.old)
            else:
                os.rename(self.old, self.out)
        # The record goes with its work folder: one that could not be
        # removed stays named, for the next run to try again.
        if os.path.exists(self.record) and not (work and os.path.isdir(work)):
            os.unlink(self.record)
        return removed

    def remove(self, path):
        def writable(function, name, _):
            os.chmod(os.path.dirname(name), 0o700)
            function(name)
        try:
            shutil.rmtree(path, onerror=writable)
        except OSError:
            pass
        # Rootless buildah leaves files of other ids in its store.
        if os.path.exists(path) and which("buildah"):
            subprocess.run(["buildah", "unshare", "rm", "-rf", path],
                           stderr=subprocess.DEVNULL)
        if os.path.exists(path):
            say("could not remove %s" % path)

    def kill_agent(self, home):
        """gpg's agent for the release's own GnuPG home, which would outlive
        the rest (and hold the lock)."""
        if os.path.isdir(home) and which("gpgconf"):
            subprocess.run(["gpgconf", "--homedir", home, "--kill", "gpg-agent"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # -- the sections -----------------------------------------------------

    def s01_preflight(self):
        """Takes the lock, or refuses at once naming the release that holds
        it; removes what a run killed outright left, saying so; reads the
        commit (a clone's blobs, an unpacked tarball's files as its
        MANIFEST lists them) and checks that the tree is the commit, that
        NEWS is of its version, and that every tool and Debian package of
        the release is here, before anything is built."""
        self.section(1, "preflight")
        for path, what in ((self.build, "a folder"), (self.out, "a plain folder")):
            if os.path.islink(path) or (os.path.lexists(path) and not os.path.isdir(path)):
                raise Failed("%s must be %s, and it is %s: move it away, and release again"
                             % (path, what, "a symbolic link" if os.path.islink(path)
                                else "not a folder"))
        try:
            os.makedirs(self.build, exist_ok=True)
            fd = os.open(self.lock_path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)
        except OSError as e:
            raise Failed("cannot make the lock %s: %s" % (self.lock_path, e))
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            first = ""
            try:
                with open(self.record, encoding="utf-8") as f:
                    first = " ".join(line.strip() for line in f)
            except OSError:
                pass
            raise Failed("another release is running in %s (it holds %s: %s); none was started"
                         % (self.root, self.lock_path, first or "no record of it"))
        self.runner = Runner(fd)
        for removed in self.clean():
            say("removed what a release that was killed left: %s" % removed)

        # The work folder, recorded first, so that the next run removes it
        # should this one be killed outright.
        tmp = os.environ.get("TMPDIR") or "/tmp"
        if not os.path.isabs(tmp):
            raise Failed("TMPDIR '%s' is not an absolute path; set it to one" % tmp)
        try:
            self.work = tempfile.mkdtemp(prefix="tolva-hello-release.", dir=tmp)
        except OSError as e:
            raise Failed("cannot make a work folder under %s (%s); set TMPDIR" % (tmp, e))
        write_checked(self.record + ".new", "pid %d\nstarted %s\nwork %s\n"
                      % (os.getpid(), time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
                         self.work))
        os.rename(self.record + ".new", self.record)
        if re.search(r"\s", self.work):
            raise Failed("the work folder's path has a space, in which rpmbuild cannot "
                         "build; set TMPDIR")

        # The commit, and the tree checked against it.
        self.clone = os.path.exists(os.path.join(self.root, ".git"))
        if self.clone:
            if not which("git"):
                raise Failed("there is no git on PATH (Debian: git)")
            self.read_commit()
        elif os.path.exists(os.path.join(self.root, "MANIFEST")):
            self.read_manifest()
        else:
            raise Failed("%s is neither a git clone nor an unpacked release tarball "
                         "(no MANIFEST)" % self.root)
        for file in ("CMakeLists.txt", "CMakePresets.json", "NEWS", "main.cpp", "LICENSE",
                     "KEYS", "tools/release.py", "tools/targets.py", "tools/tool-environment",
                     "doc/archive-README.md"):
            if file not in self.files:
                raise Failed("the commit lacks %s" % file)
        self.version = version_of(self.text("CMakeLists.txt"))
        if not self.version:
            raise Failed("no project(VERSION) in CMakeLists.txt")
        news = news_version_of(self.text("NEWS"))
        if news != self.version:
            raise Failed("CMakeLists.txt's project() is version %s, but NEWS's top entry is %s: "
                         "bump both, in CMakeLists.txt and NEWS, and commit them"
                         % (self.version, news or "no version"))
        # No variable that tools/tool-environment names gets through.
        let_through = sorted(set(KEPT) & set(names_of(self.text("tools/tool-environment"))))
        if let_through:
            raise Failed("the release would keep %s, which tools/tool-environment names as "
                         "changing what tools do" % ", ".join(let_through))

        # The presets that it builds, and their packages, asked of dpkg once:
        # the commit's own target reader, on the commit's presets.
        presets_file = os.path.join(self.work, "CMakePresets.json")
        with open(presets_file, "wb") as f:
            f.write(self.files["CMakePresets.json"][1])
        reader = module_of(self.files["tools/targets.py"][1], "tolva_hello_commit_targets",
                           "tools/targets.py")
        self.targets = reader.Targets(self.root, presets_file=presets_file)
        for row in self.targets.released()[1]:
            say("not released here: %s" % row)
        self.plan()
        tools = self.targets.release_tools()
        # The commands of the release-tools list that only some releases run.
        wanted = {"git": self.clone, "buildah": any(p for _, _, p in self.rows),
                  "fakeroot": self.uid != 0, "gpg": bool(self.key), "gpgconf": bool(self.key)}
        missing = []
        for command in tools:
            if not wanted.get(command, True):
                continue
            if not (os.path.isfile(PYTHON) if command == "python3" else which(command)):
                missing.append("%s (no %s on PATH)" % (", ".join(tools[command]), command))
        self.dpkg_rows = []
        self.arch = ""
        if which("dpkg-query") and which("dpkg"):
            self.read_dpkg()
            for preset in self.presets:
                for package in self.targets.packages_of(preset, "debian"):
                    if not self.installed(package):
                        missing.append("%s (for %s, not installed)" % (package, preset))
        if missing:
            raise Failed("these Debian packages are needed, and not here:\n  %s"
                         % "\n  ".join(dict.fromkeys(missing)))

        # A signing key must be one of KEYS, which users check the signature
        # with, and gpg must be able to sign with it here and now.
        self.gnupghome = os.environ.get("GNUPGHOME") or os.path.join(
            os.path.expanduser("~"), ".gnupg")
        if self.key:
            keys = os.path.join(self.work, "KEYS")
            with open(keys, "wb") as f:
                f.write(self.files["KEYS"][1])
            signing_check(self, self.key, keys, os.path.join(self.work, "keys"))
        self.tool_environment()

    def tool_environment(self):
        """rpm (~/.rpmdb, its build scripts), the compilers and rootless
        buildah (~/.config, ~/.local, its runtime folder) write where HOME,
        TMPDIR and the XDG folders say: into folders of the work's own,
        which go with it. gpg keeps the builder's keys."""
        os.environ["GNUPGHOME"] = self.gnupghome
        for folder in ("home", "home/.config", "home/.local/share", "home/.cache", "run", "tmp"):
            os.makedirs(os.path.join(self.work, folder), exist_ok=True)
        os.chmod(os.path.join(self.work, "run"), 0o700)
        write_checked(os.path.join(self.work, "home", ".rpmmacros"),
                      "%%_tmppath %s\n" % os.path.join(self.work, "tmp"))
        os.environ.update({
            "HOME": os.path.join(self.work, "home"),
            "TMPDIR": os.path.join(self.work, "tmp"),
            "XDG_CONFIG_HOME": os.path.join(self.work, "home/.config"),
            "XDG_DATA_HOME": os.path.join(self.work, "home/.local/share"),
            "XDG_CACHE_HOME": os.path.join(self.work, "home/.cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.work, "run"),
            "GIT_ATTR_NOSYSTEM": "1"})

    def plan(self):
        """The presets that the release builds, by the target reader: the
        package presets' configure presets, and those of what it releases."""
        self.rows = self.targets.release_rows()
        self.packages = self.targets.package_presets()
        presets = [preset for _, preset in self.packages]
        presets += [preset for preset, _, _ in self.rows]
        self.presets = list(dict.fromkeys(presets))
        self.uid = os.getuid()
        self.as_root = [] if self.uid == 0 else [which("fakeroot")]

    def text(self, path):
        return self.files[path][1].decode("utf-8")

    def read_commit(self):
        """The commit's files, blob by blob, each blob's bytes checked
        against its id, with the commit's modes; then each tracked file of
        the clone, byte for byte and by its executable bit, against them,
        whatever git's index says of it."""
        # The commit's objects alone: no replace ref (--no-replace-objects,
        # as GIT_NO_REPLACE_OBJECTS), no setting of the builder's that
        # changes bytes.
        git = ["git", "--no-replace-objects", "-C", self.root, "-c", "core.autocrlf=false",
               "-c", "core.eol=lf", "-c", "core.attributesFile=/dev/null",
               "-c", "core.quotePath=false"]
        self.commit = self.output("preflight: git rev-parse",
                                  git + ["rev-parse", "--verify", "HEAD^{commit}"]).strip()
        self.commit_epoch = self.output("preflight: git log",
                                        git + ["log", "-1", "--format=%ct", self.commit]).strip()
        tree = self.run("preflight: git ls-tree",
                        git + ["ls-tree", "-r", "-z", "--full-tree", self.commit], capture=True)[1]
        ids = []
        modes = {}
        for entry in tree.split(b"\0"):
            if not entry:
                continue
            m = re.match(rb"^(100644|100755) blob ([0-9a-f]+)\t(.+)$", entry, re.S)
            if not m:
                raise Failed("the commit holds what the release takes only as a plain "
                             "file: %s" % entry.decode("utf-8", "replace"))
            path = m.group(3).decode("utf-8")
            modes[path] = "755" if m.group(1) == b"100755" else "644"
            ids.append((m.group(2).decode(), path))
        blobs = self.run("preflight: git cat-file", git + ["cat-file", "--batch"], capture=True,
                         input_bytes="".join(i + "\n" for i, _ in ids).encode())[1]
        self.files = {}
        at = 0
        for blob, path in ids:
            end = blobs.index(b"\n", at)
            header = blobs[at:end].split(b" ")
            size = int(header[2])
            data = blobs[end + 1:end + 1 + size]
            at = end + 2 + size
            if header[0].decode() != blob or blob_id(data, len(blob)) != blob:
                raise Failed("git gave other bytes than the commit's for %s" % path)
            self.files[path] = (modes[path], data)
        changed = []
        for path, (mode, data) in sorted(self.files.items()):
            full = os.path.join(self.root, path)
            try:
                st = os.lstat(full)
                with open(full, "rb") as f:
                    held = f.read()
                # A checkout with CR LF line ends (core.autocrlf) holds the
                # commit's text all the same; the release takes the blob.
                same = os.path.isfile(full) and not os.path.islink(full) and \
                    data in (held, held.replace(b"\r\n", b"\n"))
            except OSError:
                same = False
            if not same or bool(st.st_mode & 0o100) != (mode == "755"):
                changed.append(path)
        if changed:
            raise Failed("the tracked files of %s differ from its commit; commit them, or "
                         "undo the changes, and release again:\n  %s"
                         % (self.root, "\n  ".join(changed)))

    def read_manifest(self):
        """An unpacked tarball must be what its MANIFEST lists: each file
        changed, added, missing or of another mode is named."""
        manifest = {}
        self.header = {}
        with open(os.path.join(self.root, "MANIFEST"), encoding="utf-8") as f:
            for line in f:
                m = re.match(r"^(644|755) ([0-9a-f]{64}) (.*)$", line.rstrip("\n"))
                if m:
                    manifest[m.group(3)] = (m.group(1), m.group(2))
                m = re.match(r"^([A-Z][-a-zA-Z]*): (.*)$", line.rstrip("\n"))
                if m:
                    self.header[m.group(1)] = m.group(2)
        present = set()
        for folder, dirs, files in os.walk(self.root):
            rel = os.path.relpath(folder, self.root)
            if rel == ".":
                dirs[:] = [d for d in dirs if d != "build"]
            for file in files:
                path = file if rel == "." else os.path.join(rel, file)
                if path != "MANIFEST":
                    present.add(path)
        problems = []
        self.files = {}
        for file, (mode, digest) in manifest.items():
            path = os.path.join(self.root, file)
            if not os.path.isfile(path):
                problems.append("missing: %s" % file)
                continue
            executable = bool(os.stat(path).st_mode & 0o100)
            with open(path, "rb") as f:
                data = f.read()
            if hashlib.sha256(data).hexdigest() != digest:
                problems.append("changed: %s" % file)
            elif executable and mode != "755":
                problems.append("made executable: %s" % file)
            elif not executable and mode == "755":
                problems.append("no longer executable: %s" % file)
            self.files[file] = (mode, data)
            present.discard(file)
        for file in sorted(present):
            problems.append("added: %s" % file)
        if problems:
            raise Failed("%s is not the commit that its MANIFEST lists, so it cannot be "
                         "released as it:\n  %s" % (self.root, "\n  ".join(problems)))
        self.commit = self.header.get("Commit", "")
        self.commit_epoch = self.header.get("Source-Date-Epoch", "")
        if not re.match(r"^[0-9a-f]+$", self.commit) or \
                not re.match(r"^[0-9]+$", self.commit_epoch):
            raise Failed("%s/MANIFEST names no Commit and Source-Date-Epoch" % self.root)

    def read_dpkg(self):
        """Every package that dpkg knows, with its state and version."""
        text = self.output("preflight: dpkg-query", [
            "dpkg-query", "-W",
            "-f=${binary:Package}\t${Package}\t${Architecture}\t${db:Status-Status}\t${Version}\n"])
        self.arch = self.output("preflight: dpkg", ["dpkg", "--print-architecture"]).strip()
        self.dpkg_rows = []
        for line in text.splitlines():
            fields = line.split("\t")
            if len(fields) == 5:
                self.dpkg_rows.append(fields)

    def matching(self, name):
        """dpkg's rows for NAME or NAME:ARCH."""
        package, _, arch = name.partition(":")
        return [row for row in self.dpkg_rows
                if row[1] == package and (not arch or row[2] == arch)]

    def installed(self, name):
        package, _, arch = name.partition(":")
        for row in self.matching(name):
            if row[3] == "installed" and (arch or row[2] in (self.arch, "all")
                                          or row[0] == package):
                return True
        return False

    def s02_identity(self):
        """The version (CMakeLists.txt's project()), the commit and
        SOURCE_DATE_EPOCH: from the environment, else the commit's time (in
        an unpacked tarball, MANIFEST's); all read in the preflight, from
        the commit."""
        self.section(2, "identity")
        self.name = "tolva-hello-%s" % self.version
        self.epoch = self.commit_epoch
        self.epoch_from = "the commit" if self.clone else "the source's MANIFEST"
        if "SOURCE_DATE_EPOCH" in os.environ:
            self.epoch = os.environ["SOURCE_DATE_EPOCH"]
            self.epoch_from = "the environment"
        if not re.match(r"^[1-9][0-9]*$", self.epoch):
            raise Failed("SOURCE_DATE_EPOCH '%s' is not a time" % self.epoch)
        # The builds, CPack and buildah read it too.
        os.environ["SOURCE_DATE_EPOCH"] = self.epoch
        say("%s of %s, SOURCE_DATE_EPOCH=%s (from %s)"
            % (self.name, self.commit, self.epoch, self.epoch_from))

    def s03_source(self):
        """The source tarball: the commit's files, as the preflight read and
        checked them, with the commit's modes. MANIFEST names each file's
        mode and SHA-256. The tarball is then unpacked in the work folder,
        and all that follows is built from it, by the program that it
        holds."""
        self.section(3, "source tarball")
        os.makedirs(self.stage)
        source_top = os.path.join(self.work, "source")
        source = os.path.join(source_top, self.name)
        os.makedirs(source)
        for file, (_, data) in self.files.items():
            target = os.path.join(source, file)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data)
        lines = ["Source: tolva-hello", "Version: %s" % self.version,
                 "Commit: %s" % self.commit, "Source-Date-Epoch: %s" % self.epoch, ""]
        for file in sorted(self.files):
            mode = self.files[file][0]
            path = os.path.join(source, file)
            os.chmod(path, 0o755 if mode == "755" else 0o644)
            digest = hashlib.sha256(self.files[file][1]).hexdigest()
            if sha256(path) != digest:
                raise Failed("%s could not be written whole (is the disk full?)" % path)
            lines.append("%s %s %s" % (mode, digest, file))
        write_checked(os.path.join(source, "MANIFEST"), "\n".join(lines) + "\n")
        archive(self, self.name + ".tar.gz", source_top, [self.name])
        # Unpacked with the time of now: the sources' times, should the
        # epoch be ahead of this machine's clock, would leave every build
        # out of date for ever.
        self.run("source: unpacking", ["tar", "--touch", "-xzf",
                                       os.path.join(self.stage, self.name + ".tar.gz"),
                                       "-C", self.work])
        self.tree = os.path.join(self.work, self.name)
        # Beside a signed release, the keys that a user checks it with; an
        # unsigned one says so, in a file of its own.
        if self.key:
            copy_checked(os.path.join(self.tree, "KEYS"), os.path.join(self.stage, "KEYS"))
            self.released.append("KEYS")
        else:
            write_checked(os.path.join(self.stage, "UNSIGNED"), UNSIGNED)
            self.released.append("UNSIGNED")

    # What the tarball's program takes of this one.
    HANDED = ("work", "key", "gnupghome", "commit", "epoch", "epoch_from", "released",
              "dpkg_rows", "arch")

    def main(self):
        self.s01_preflight()
        self.s02_identity()
        self.s03_source()
        self.section_ended()
        # The rest is the program of the tarball, in a process of its own,
        # with the targets, presets and version that the tarball holds.
        state = {name: getattr(self, name) for name in self.HANDED}
        state.update(root=self.root, tree=self.tree, parent=os.getpid(), lock=self.runner.lock_fd,
                     started=self.started, count=self.runner.count + 1)
        state_file = os.path.join(self.work, "release.json")
        write_checked(state_file, json.dumps(state, indent=1, sort_keys=True))
        status, _ = self.run("sections 4 to 12",
                             [PYTHON, "-I", os.path.join(self.tree, "tools", "release.py"),
                              "continue", state_file], may_fail=True, grace=60)
        if status < 0:
            raise Failed("sections 4 to 12: the tarball's release.py was %s" % ended(status))
        if status != 0:
            # The tarball's program has said why.
            raise Failed("")

    def resume(self, state):
        """Sections 4 to 12, in the tarball's own program, from what the
        first process handed over in STATE."""
        for name in self.HANDED:
            setattr(self, name, state[name])
        self.tree = os.path.dirname(HERE)
        if os.path.realpath(self.tree) != os.path.realpath(state["tree"]):
            raise Failed("the release continues from %s, not from the unpacked tarball %s"
                         % (self.tree, state["tree"]))
        self.started = state["started"]
        self.runner = Runner(state["lock"], parent=state["parent"])
        self.runner.count = state["count"]
        with open(os.path.join(self.tree, "CMakeLists.txt"), encoding="utf-8") as f:
            self.version = version_of(f.read())
        self.name = "tolva-hello-%s" % self.version
        self.targets = load(os.path.join(self.tree, "tools", "targets.py"),
                            "tolva_hello_targets").Targets(self.tree)
        self.plan()
        from_source(self)


# -- from the source tarball ----------------------------------------------

def build(r, preset):
    """Configures and builds one preset of the unpacked tree, without the
    tests."""
    say("building %s" % preset)
    r.run("build %s" % preset, ["cmake", "--preset", preset, "-DBUILD_TESTING=OFF"], cwd=r.tree)
    r.run("build %s" % preset, ["cmake", "--build", os.path.join(r.tree, "build", preset)])
    r.builds.append(preset)


def cache_of(r, preset):
    values = {}
    with open(os.path.join(r.tree, "build", preset, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^([A-Za-z0-9_]+):[A-Z]+=(.*)$", line.rstrip("\n"))
            if m:
                values[m.group(1)] = m.group(2)
    return values


def s04_builds(r):
    """Each preset whose build the release takes, configured and built from
    the unpacked tarball: the package presets' configure presets, the static
    programs' and the module's."""
    r.section(4, "builds")
    r.builds = []
    for preset in r.presets:
        build(r, preset)


def s05_packages(r):
    """The packages, as their presets make them (as root would, under
    fakeroot): each into a folder of its own, which must then hold one
    package."""
    r.section(5, "packages")
    for package, _ in r.packages:
        folder = os.path.join(r.work, "packages", package)
        r.run("package %s" % package, r.as_root + ["cpack", "--preset", package, "-B", folder],
              cwd=r.tree)
        made = sorted(e for e in os.listdir(folder) if "." in e)
        if len(made) != 1:
            raise Failed("cpack --preset %s made %s, not one package" % (package, made or "nothing"))
        copy_checked(os.path.join(folder, made[0]), os.path.join(r.stage, made[0]))
        r.released.append(made[0])


def s06_static(r):
    """The static programs, installed stripped, each with its documents and
    musl's notice, since musl is linked into it. A static build that this
    machine could make only on glibc (no musl for its target here) stays
    out: the archives carry musl's licence alone."""
    r.section(6, "static archives")
    r.platforms = []
    r.musl_notices = []
    for preset, what, platform in r.rows:
        if what == "wasi":
            continue
        if not what.startswith("linux-"):
            raise Failed("the preset %s releases '%s', which is neither linux-ARCH nor wasi"
                         % (preset, what))
        folder = os.path.join(r.work, "install", "%s-%s" % (r.name, what))
        cache = cache_of(r, preset)
        notice = cache.get("TOLVA_HELLO_MUSL_NOTICE", "")
        if cache.get("TOLVA_HELLO_GLIBC") == "1" or not notice:
            say("%s is built on glibc here, for want of a musl for its target: %s-%s is "
                "left out" % (preset, r.name, what))
            continue
        r.run("install %s" % preset, ["cmake", "--install", os.path.join(r.tree, "build", preset),
                                      "--prefix", folder, "--strip"])
        # The README written for the archive, and the project's notices.
        copy_checked(os.path.join(r.tree, "doc", "archive-README.md"),
                     os.path.join(folder, "README"))
        for file in ("LICENSE", "NEWS"):
            copy_checked(os.path.join(r.tree, file), os.path.join(folder, file))
        copy_checked(notice, os.path.join(folder, "LICENSE.musl"))
        if notice not in r.musl_notices:
            r.musl_notices.append(notice)
        archive(r, "%s-%s.tar.gz" % (r.name, what), os.path.join(r.work, "install"),
                ["%s-%s" % (r.name, what)])
        if platform:
            r.platforms.append((platform, os.path.join(folder, "bin", "tolva-hello")))
    if len(r.musl_notices) > 1:
        raise Failed("the static builds name more than one musl notice: %s" % r.musl_notices)


def s07_wasm(r):
    """The WebAssembly module, installed stripped, and the script that runs
    it under Node."""
    r.section(7, "WebAssembly")
    for preset, what, _ in r.rows:
        if what != "wasi":
            continue
        folder = os.path.join(r.work, "install", "%s-%s" % (r.name, what))
        r.run("install %s" % preset, ["cmake", "--install", os.path.join(r.tree, "build", preset),
                                      "--prefix", folder, "--strip"])
        copy_checked(os.path.join(folder, "bin", "tolva-hello.wasm"),
                     os.path.join(r.stage, "%s-wasi.wasm" % r.name))
        copy_checked(os.path.join(r.tree, "wasi", "run.mjs"),
                     os.path.join(r.stage, "%s-wasi.mjs" % r.name))
        r.released += ["%s-wasi.wasm" % r.name, "%s-wasi.mjs" % r.name]


def summary():
    """The project's short description, as ABOUT gives it once."""
    with open(os.path.join(os.path.dirname(HERE), "ABOUT"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("Summary: "):
                return line[len("Summary: "):].rstrip("\r\n")
    raise Failed("ABOUT gives no Summary")


# The settings of the containers tools (buildah, and skopeo and podman in
# the tests), each a file of the store's own, so that neither the machine's
# settings nor the builder's take part, and every file that the tools write
# is in the store: their storage and run folder, network settings (and CNI's
# lock), registries, signature policy, caches and temporary files.
# Each {folder} is a string of TOML, quoted and escaped.
CONTAINERS_SETTINGS = {
    "storage.conf": '[storage]\ndriver = "vfs"\ngraphroot = {root}\nrunroot = {run}\n',
    "containers.conf": '[network]\nnetwork_config_dir = {network}\n'
                       '[engine]\ntmp_dir = {engine}\nimage_copy_tmp_dir = {tmp}\n'
                       'volume_path = {volumes}\n',
    "registries.conf": 'unqualified-search-registries = []\nshort-name-mode = "disabled"\n',
    "policy.json": '{{"default": [{{"type": "insecureAcceptAnything"}}]}}\n',
}
# Where the tools write as root whatever their settings say: the blob-info
# cache (/var/lib/containers/cache), the short-name cache and netavark's
# run folder (/run/containers/networks). Each command run as root has a
# mount namespace of its own, with an empty tmpfs on these, or on their
# folder where they do not exist.
CONTAINERS_MASKED = (("/var/lib/containers", "/var/lib"), ("/var/cache/containers", "/var/cache"),
                     ("/run/containers", "/run"))


def containers_environment(store, base):
    """The environment of the containers tools for a STORE (made here), from
    the environment BASE: the settings files above, and HOME, TMPDIR and
    the XDG folders in the store, where the tools keep what a user's
    settings would otherwise place in HOME and TMPDIR."""
    folders = {name: os.path.join(store, name) for name in
               ("root", "run", "network", "engine", "home", "tmp", "xdg-run")}
    for folder in folders.values():
        os.makedirs(folder, mode=0o700, exist_ok=True)
    # A JSON string is a TOML string too, whatever the folder's name holds.
    quoted = {name: json.dumps(folder) for name, folder in folders.items()}
    quoted["volumes"] = json.dumps(os.path.join(folders["root"], "volumes"))
    env = dict(base)
    for file, text in CONTAINERS_SETTINGS.items():
        path = os.path.join(store, file)
        write_checked(path, text.format(**quoted))
    home = folders["home"]
    env.update(HOME=home, TMPDIR=folders["tmp"], XDG_RUNTIME_DIR=folders["xdg-run"],
               XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               CONTAINERS_STORAGE_CONF=os.path.join(store, "storage.conf"),
               CONTAINERS_CONF=os.path.join(store, "containers.conf"),
               CONTAINERS_REGISTRIES_CONF=os.path.join(store, "registries.conf"))
    return env


def containers_masked(command):
    """COMMAND, as root in a mount namespace of its own whose folders of
    CONTAINERS_MASKED are empty; anyone else's, as it is."""
    if os.geteuid() != 0:
        return command
    masks = []
    for folder, parent in CONTAINERS_MASKED:
        masks.append(folder if os.path.isdir(folder) else parent)
    return (["unshare", "--mount", "--propagation", "private", "--", "sh", "-c",
             'while [ "$1" != -- ]; do mount -t tmpfs -o mode=0700 tolva-hello "$1" || exit 125; '
             'shift; done; shift; exec "$@"', "sh"] + masks + ["--"] + command)


def image(runner, layout, store, version, commit, epoch, platforms, notices):
    """The OCI image: FROM scratch, one platform for each program, each
    holding that program at /tolva-hello, owned by 0:0 with mode 755, as the
    entrypoint, and beside it the NOTICES, 0:0 and 644; run as nobody
    (65534:65534), with no environment and the OCI labels of the project.
    buildah builds it without a daemon, in a store of its own with every
    setting of its own (containers_environment; removed at the end), at
    EPOCH, and pushes the manifest list as an OCI layout whose index names
    it tolva-hello:VERSION. Nothing is written outside the store and the
    layout."""
    if not which("buildah"):
        raise Failed("the OCI image needs buildah (Debian: buildah)")
    if os.geteuid() == 0 and not which("unshare"):
        raise Failed("the OCI image, made as root, needs unshare (Debian: util-linux)")
    if not platforms or not notices:
        raise Failed("the image needs platforms and notices")
    for path in (store, layout):
        if os.path.exists(path):
            shutil.rmtree(path)
    env = containers_environment(store, os.environ)
    env.update(BUILDAH_ISOLATION="chroot", SOURCE_DATE_EPOCH=str(epoch))
    policy = ["--signature-policy", os.path.join(store, "policy.json")]
    buildah = ["buildah", "--root", os.path.join(store, "root"), "--runroot",
               os.path.join(store, "run"), "--storage-driver", "vfs",
               "--registries-conf", os.path.join(store, "registries.conf"),
               "--short-name-alias-conf", os.path.join(store, "short-name-aliases.conf")]
    created = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(epoch)))
    name = "tolva-hello:%s" % version

    def run(*args):
        return runner.output("image: buildah %s" % args[0],
                             containers_masked(buildah + list(args)), env=env).strip()

    run("manifest", "create", name)
    for platform, program in platforms:
        parts = platform.split("/")
        os_, arch = parts[0], parts[1]
        variant = ["--variant", parts[2]] if len(parts) > 2 else []
        container = run("from", *(policy + ["--arch", arch, "--os", os_] + variant + ["scratch"]))
        run("copy", "--chmod", "755", "--chown", "0:0", container, program, "/tolva-hello")
        for notice_name, file in notices:
            run("copy", "--chmod", "644", "--chown", "0:0", container, file, "/" + notice_name)
        run("config", "--arch", arch, "--os", os_, *variant,
            "--entrypoint", '["/tolva-hello"]', "--user", "65534:65534",
            "--created-by", "tolva-hello %s, static, for %s" % (version, platform),
            "--label", "org.opencontainers.image.title=tolva-hello",
            "--label", "org.opencontainers.image.description=%s" % summary(),
            "--label", "org.opencontainers.image.version=%s" % version,
            "--label", "org.opencontainers.image.licenses=MIT",
            "--label", "org.opencontainers.image.revision=%s" % commit,
            "--label", "org.opencontainers.image.created=%s" % created,
            container)
        # Committed, then added to the list: buildah's commit --manifest
        # writes in /var/tmp, whatever TMPDIR says.
        made = run("commit", *(policy + ["--quiet", "--identity-label=false", "--timestamp",
                                         str(epoch), "--rm", container]))
        run("manifest", "add", name, made)
    run("manifest", "push", *(policy + ["--all", "--quiet", name, "oci:%s:%s" % (layout, name)]))
    # A builder who is not root removes what buildah wrote as the other ids
    # of its user namespace in that namespace, with the store's settings.
    storage = [os.path.join(store, "root"), os.path.join(store, "run")]
    for path in storage:
        shutil.rmtree(path, ignore_errors=True)
    storage = [path for path in storage if os.path.exists(path)]
    if storage:
        runner.run("image: removing the store", ["buildah", "unshare", "rm", "-rf", "--"] + storage,
                   env=env)
    try:
        shutil.rmtree(store)
    except OSError as e:
        raise Failed("image: the store %s cannot be removed: %s" % (store, e))


def s08_image(r):
    """The OCI image of the static programs, one platform each, archived as
    the rest are (buildah's oci-archive stamps its members with the time of
    writing)."""
    r.section(8, "image")
    if not r.platforms:
        say("no static program with a platform: no image")
        return
    say("building the OCI image")
    layout = os.path.join(r.work, "oci")
    image(r.runner, layout, os.path.join(r.work, "buildah"), r.version, r.commit, r.epoch,
          r.platforms, [("LICENSE", os.path.join(r.tree, "LICENSE")),
                        ("LICENSE.musl", r.musl_notices[0])])
    archive(r, "%s-oci.tar" % r.name, layout, sorted(os.listdir(layout)))
    r.image_made = True


def s09_buildinfo(r):
    """What a verifier needs to make the same bytes: the commit, the time
    and where it came from, and the Debian packages, with their versions
    from dpkg's database, of every tool that wrote the files and of every
    header and library that a build read. The headers are the compiler's own
    dependency output (as ninja keeps it); the start files and libraries are
    what the linker reports it read, the link run once more with -t."""
    r.section(9, "buildinfo")
    paths = [which("cmake"), which("cpack"), which("tar"), which("gzip"),
             os.path.realpath(sys.executable)] + r.musl_notices
    if r.image_made:
        paths.append(which("buildah"))
    for tool in ("dpkg-deb", "dpkg-shlibdeps", "rpmbuild"):
        if which(tool):
            paths.append(which(tool))
    for preset in r.builds:
        folder = os.path.join(r.tree, "build", preset)
        cache = cache_of(r, preset)
        for entry in ("CMAKE_AR", "CMAKE_RANLIB", "CMAKE_LINKER", "CMAKE_STRIP",
                      "CMAKE_MAKE_PROGRAM", "CMAKE_RC_COMPILER", "CMAKE_CXX_COMPILER"):
            tool = cache.get(entry, "")
            if tool and not os.path.isabs(tool):
                tool = which(tool) or ""
            if tool and os.path.exists(tool):
                paths.append(tool)
        commands = r.output("buildinfo: ninja -t commands",
                            ["ninja", "-C", folder, "-t", "commands"]).splitlines()
        for command in commands:
            words = command.split()
            if words[:2] == [":", "&&"] and len(words) > 2:
                # The link, once more, with the linker naming what it reads.
                # The Windows link runs under cmake -E env, for its map's
                # locale: the compiler is then the first word after the
                # variables that it sets.
                names = [word.strip('"') for word in words]
                at = 2
                if os.path.basename(names[2]) == "cmake" and names[3:5] == ["-E", "env"]:
                    at = 5
                    while at < len(names) - 1 and ("=" in names[at] or names[at].startswith("--")):
                        at += 1
                        if names[at - 1] == "--":
                            break
                compiler = names[at]
                paths.append(compiler if os.path.isabs(compiler) else which(compiler) or compiler)
                end = list(re.finditer(r"\S+", command))[at].end()
                traced = command[:end] + " -Wl,-t" + command[end:]
                trace = r.output("buildinfo: the link of %s, traced" % preset,
                                 ["sh", "-c", traced], cwd=folder)
                for line in trace.splitlines():
                    line = line.strip()
                    m = re.match(r"^(/[^()]+?)(\(.*\))?$", line)
                    if m and os.path.isfile(m.group(1)):
                        paths.append(m.group(1))
            elif words and not words[0].startswith(("cd", ":")):
                # The compiler and what else writes a file of the build.
                tool = words[0] if os.path.isabs(words[0]) else which(words[0])
                if tool:
                    paths.append(tool)
        deps = r.output("buildinfo: ninja -t deps", ["ninja", "-C", folder, "-t", "deps"])
        for line in deps.splitlines():
            if line.startswith(" ") and line.strip().startswith("/"):
                header = line.strip()
                if not header.startswith(r.work + "/"):
                    paths.append(header)
    owners = owners_of(r, [p for p in dict.fromkeys(paths) if p])
    # The packages that a preset names but whose files no step above shows.
    for preset in r.builds:
        owners += r.targets.packages_of(preset, "debian")
    owners = list(dict.fromkeys(owners))
    versions = []
    for owner in owners:
        if " " in owner:
            versions.append(owner)
            continue
        rows = r.matching(owner)
        if not rows:
            raise Failed("dpkg knows no package %s" % owner)
        for row in rows:
            versions.append("%s (= %s)" % (row[0], row[4]))
    versions = sorted(set(versions))
    distribution = ""
    try:
        with open("/etc/os-release", encoding="utf-8") as f:
            m = re.search(r'^PRETTY_NAME="?([^"\n]*)"?$', f.read(), re.M)
            distribution = m.group(1) if m else ""
    except OSError:
        pass
    write_checked(os.path.join(r.stage, r.name + ".buildinfo"), (
        "Source: tolva-hello\nVersion: %s\nCommit: %s\nSource-Date-Epoch: %s\n"
        "Source-Date-Epoch-From: %s\nBuild-Distribution: %s\nBuild-Architecture: %s\n"
        "Installed-Build-Depends:\n %s\n") % (
        r.version, r.commit, r.epoch, r.epoch_from, distribution, r.arch,
        ",\n ".join(versions)))
    r.released.append(r.name + ".buildinfo")


def owners_of(r, paths):
    """The packages that own PATHs, as dpkg-query -S names them, asked once;
    a path that no package owns is named itself. dpkg's database may name a
    file by its path from before /usr was merged (/bin/tar for
    /usr/bin/tar), so that is asked too."""
    asked = {}
    for path in paths:
        real = os.path.realpath(path)
        m = re.match(r"^/usr(/(s?bin|lib[^/]*)/.*)$", real)
        alias = m.group(1) if m else None
        if not alias:
            m = re.match(r"^/((s?bin|lib[^/]*)/.*)$", real)
            alias = "/usr/" + m.group(1) if m else None
        asked[path] = (real, alias)
    names = []
    for real, alias in asked.values():
        names.append(real)
        if alias:
            names.append(alias)
    text = r.output("buildinfo: dpkg-query -S", ["dpkg-query", "-S"] + list(dict.fromkeys(names)),
                    may_fail=True, quiet_errors=True)
    found = {}
    for line in text.splitlines():
        m = re.match(r"^([^ ,]+(, [^ ,]+)*): (/.*)$", line)
        if m:
            by = sorted(m.group(1).split(", "))
            owner = by[0]
            for one in by:
                if one.endswith(":" + r.arch):
                    owner = one
            found[m.group(3)] = owner
    owners = []
    for path, (real, alias) in asked.items():
        if real in found:
            owners.append(found[real])
        elif alias in found:
            owners.append(found[alias])
        else:
            owners.append("%s (not from a package)" % path)
    return list(dict.fromkeys(owners))


def s10_checksums(r):
    """Nothing more and nothing less than what was made, each file whole
    (no file empty, each archive read back), and SHA256SUMS of them."""
    r.section(10, "checksums")
    present = sorted(os.listdir(r.stage))
    if present != sorted(r.released):
        raise Failed("%s holds %s, not %s" % (r.stage, present, sorted(r.released)))
    for file in r.released:
        path = os.path.join(r.stage, file)
        # Nothing of a release is for running where it lies.
        os.chmod(path, 0o644)
        if os.path.getsize(path) == 0:
            raise Failed("%s is empty" % file)
        try:
            if file.endswith((".tar", ".tar.gz")):
                with tarfile.open(path) as t:
                    for member in t:
                        if member.isfile():
                            t.extractfile(member).read()
            elif file.endswith(".zip"):
                with zipfile.ZipFile(path) as z:
                    bad = z.testzip()
                    if bad:
                        raise Failed("%s cannot be read back whole: %s" % (file, bad))
        except (tarfile.TarError, zipfile.BadZipFile, OSError, EOFError) as e:
            raise Failed("%s cannot be read back whole: %s" % (file, e))
        if file.endswith((".deb", ".rpm")):
            proc = r.runner.popen(["cmake", "-E", "tar", "tf", path],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            _, why = proc.communicate()
            r.runner.current = None
            if proc.returncode != 0 or why:
                raise Failed("%s cannot be read back whole: %s" % (file, why.decode(errors="replace")))
    write_sums(r.stage, r.released)


def write_sums(folder, files):
    lines = []
    for file in sorted(files):
        path = os.path.join(folder, file)
        if not os.path.isfile(path):
            raise Failed("%s is missing from %s" % (file, folder))
        lines.append("%s  %s\n" % (sha256(path), file))
    write_checked(os.path.join(folder, "SHA256SUMS"), "".join(lines))


def signing_check(r, key, keys, home):
    """The release can sign with KEY, whose public key KEYS holds, or fails
    saying why. HOME becomes a GnuPG home that knows only the keys of KEYS."""
    if not which("gpg"):
        raise Failed("TOLVA_HELLO_SIGNING_KEY is set, but there is no gpg to sign with "
                     "(Debian: gnupg)")
    if not os.path.isfile(keys):
        raise Failed("there is no %s, which must hold the public key of %s" % (keys, key))
    if os.path.exists(home):
        shutil.rmtree(home)
    os.makedirs(home, mode=0o700)
    os.chmod(home, 0o700)
    gpg = ["gpg", "--batch"]
    try:
        r.run("signing: gpg --import", gpg + ["--homedir", home, "--import", keys],
              capture=True, may_fail=True, quiet_errors=True)
        published = r.output("signing: gpg --list-keys",
                             gpg + ["--homedir", home, "--with-colons", "--list-keys"],
                             may_fail=True, quiet_errors=True)
        status, secret = r.run("signing: gpg --list-secret-keys",
                               gpg + ["--with-colons", "--list-secret-keys", key],
                               capture=True, may_fail=True, quiet_errors=True)
        fingerprints = re.findall(r"^fpr:+([0-9A-F]+):", published, re.M)
        signing = re.findall(r"^fpr:+([0-9A-F]+):", secret.decode(errors="replace"), re.M)
        if status != 0 or not signing:
            raise Failed("gpg has no secret key %s to sign with" % key)
        if not any(f in fingerprints for f in signing):
            raise Failed("the key %s is not in %s, so no user could check its signature: add "
                         "its public key there first (doc/releasing.md)" % (key, keys))
        proc = r.runner.popen(gpg + ["--local-user", key, "--armor", "--detach-sign", "--output",
                                     os.path.join(home, "trial.asc"), keys],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, why = proc.communicate()
        r.runner.current = None
        if proc.returncode < 0:
            raise Failed("signing: gpg's trial signature with %s was %s:\n%s"
                         % (key, ended(proc.returncode), why.decode(errors="replace")))
        if proc.returncode != 0:
            raise Failed("gpg cannot sign with %s here (a passphrase with no agent to ask for "
                         "it?):\n%s" % (key, why.decode(errors="replace")))
    finally:
        r.kill_agent(home)


def sign_sums(r, folder, key, home):
    """FOLDER/SHA256SUMS.asc, by KEY, which must check with the keys of KEYS
    alone, as signing_check left them in HOME."""
    try:
        r.run("signing: gpg --detach-sign",
              ["gpg", "--batch", "--yes", "--armor", "--detach-sign", "--local-user", key,
               "--output", "SHA256SUMS.asc", "SHA256SUMS"], cwd=folder)
        status, why = r.run("signing: gpg --verify",
                            ["gpg", "--batch", "--homedir", home, "--verify", "SHA256SUMS.asc",
                             "SHA256SUMS"], cwd=folder, capture=True, may_fail=True)
        if status != 0:
            raise Failed("the signature does not check with the keys of KEYS")
    finally:
        r.kill_agent(home)


def s11_signature(r):
    """SHA256SUMS.asc, where TOLVA_HELLO_SIGNING_KEY names a key of KEYS; it
    must check with KEYS alone."""
    r.section(11, "signature")
    if r.key:
        sign_sums(r, r.stage, r.key, os.path.join(r.work, "keys"))
    else:
        say("no TOLVA_HELLO_SIGNING_KEY: SHA256SUMS is not signed")


def s12_publish(r):
    """Only now does the new release take the place of the last one; should
    this end between the two renames, the next run puts the last back."""
    r.section(12, "publish")
    with open(os.path.join(r.stage, "SHA256SUMS"), encoding="utf-8") as f:
        sums = f.read()
    if os.path.exists(r.out):
        os.rename(r.out, r.old)
    os.rename(r.stage, r.out)
    r.clean()
    r.section_started = None
    say("written to %s:\n%s" % (r.out, sums))


def from_source(r):
    """Sections 4 to 12, from the unpacked source tarball."""
    for step in (s04_builds, s05_packages, s06_static, s07_wasm, s08_image, s09_buildinfo,
                 s10_checksums, s11_signature, s12_publish):
        step(r)


# -- the commands ---------------------------------------------------------

# While a command starts (HELD[0] above 0), a stop is kept in HELD[1],
# for Runner.popen to raise once the command is known.
HELD = [0, []]


def stopped(number, _):
    if HELD[0]:
        HELD[1].append(number)
        return
    raise Stopped(number)


def why(r, e):
    """What a failure says: a step's own message, or the step and the
    error, never a traceback."""
    if isinstance(e, Failed):
        return str(e)
    return "%s: %s" % (r.step, e if str(e) else type(e).__name__)


def catch_stops():
    """SIGINT, SIGTERM and SIGHUP stop the release (Stopped), which then
    cleans up; its files are made with the umask 022."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, stopped)
    os.umask(0o022)


def ignore_stops():
    """A stop that comes during the clean-up, or a write that fails then,
    must not end it."""
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE):
        signal.signal(number, signal.SIG_IGN)


def release(root):
    """The release, sections 1 to 3 here; the tarball's own program runs
    the rest."""
    r = Release(root)
    r.started = time.time()
    catch_stops()
    try:
        r.main()
    except (Failed, Stopped, KeyboardInterrupt, Exception) as e:
        ignore_stops()
        if isinstance(e, Stopped):
            say("stopped by %s; removing the work of this release" % signal.Signals(e.number).name)
            status = 128 + e.number
        else:
            message = why(r, e)
            if message:
                say(message)
            status = 1
        try:
            if r.runner is not None:
                r.runner.stop_current()
                if r.work:
                    r.kill_agent(os.path.join(r.work, "keys"))
                r.clean()
                if r.work and os.path.exists(r.work):
                    r.remove(r.work)
        except Exception as e:
            say("the clean-up failed: %s" % e)
        say("no release was made")
        return status
    return 0


def resume(state_file):
    """Sections 4 to 12, as the tarball's program, for the first process:
    a stop ends what runs; the first process cleans up."""
    catch_stops()
    r = None
    try:
        with open(state_file, encoding="utf-8") as f:
            state = json.load(f)
        r = Release(state["root"])
        r.resume(state)
    except (Failed, Stopped, KeyboardInterrupt, Exception) as e:
        ignore_stops()
        if isinstance(e, Stopped):
            status = 128 + e.number
        else:
            say(why(r, e) if r else "the first process's state: %s" % e)
            status = 1
        if r is not None and r.runner is not None:
            r.runner.stop_current()
            if r.work:
                r.kill_agent(os.path.join(r.work, "keys"))
        return status
    say("%.0f s, %d processes of its own" % (time.time() - r.started, r.runner.count))
    return 0


class Alone:
    """What the steps that run alone need of a release."""

    def __init__(self):
        self.runner = Runner(os.open(os.devnull, os.O_RDONLY))

    def run(self, step, command, **options):
        return self.runner.run(step, command, **options)

    def output(self, step, command, **options):
        return self.runner.output(step, command, **options)

    def kill_agent(self, home):
        Release.kill_agent(self, home)


def main(argv):
    usage = ("usage: release.py\n"
             "       release.py image LAYOUT STORE VERSION COMMIT EPOCH OS/ARCH[/VARIANT]=PROGRAM... "
             "--notice NAME=FILE...\n"
             "       release.py sums FOLDER KEYS WORK FILE...")
    args = argv[1:]
    if not args:
        return release(os.path.dirname(HERE))
    if args[0] == "continue" and len(args) == 2:
        return resume(args[1])
    try:
        if args[0] == "image" and len(args) >= 7 and "--notice" in args:
            at = args.index("--notice")
            platforms = [tuple(a.split("=", 1)) for a in args[6:at]]
            notices = [tuple(a.split("=", 1)) for a in args[at:] if a != "--notice"]
            if not platforms or not notices or any(len(p) != 2 for p in platforms + notices):
                print(usage, file=sys.stderr)
                return 2
            image(Alone().runner, args[1], args[2], args[3], args[4], args[5], platforms, notices)
            return 0
        if args[0] == "sums" and len(args) >= 5:
            folder, keys, work = args[1], args[2], args[3]
            key = os.environ.get("TOLVA_HELLO_SIGNING_KEY", "")
            alone = Alone()
            home = os.path.join(work, "keys")
            if key:
                signing_check(alone, key, keys, home)
            write_sums(folder, args[4:])
            if key:
                sign_sums(alone, folder, key, home)
            return 0
    except Failed as e:
        say(str(e))
        return 1
    print(usage, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
