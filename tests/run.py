#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs tolva-hello under the conditions of a case and checks all that it
hands back. Every test that hands the program a file, a pipe or a
terminal goes through this one runner, and every kind of standard input
and output is made here, by its maker in one table (INPUTS, OUTPUTS), with
Python's standard library alone: no timeout(1), no GNU env, no shell.

    run.py list run|inject
        the run cases, or the strace groups, one a line
    run.py run CASE WANT COMMAND...
        one run case: the bytes on standard output, the exit status, an
        empty standard error, and a working folder left as it was
    run.py writes file|pipe|tty WANT COMMAND...
        the writes of one run, under strace: each to standard output and
        of whole lines
    run.py trace WANT COMMAND...
        one run under strace, in a real locale, standard input a file:
        nothing opened and nothing read but by the dynamic loader
    run.py inject GROUP WANT COMMAND...
        the program's calls failed one at a time under strace's fault
        injection: every failure on the way out is reported
    run.py concurrent RUNS WANT COMMAND...
        many runs at once, appending to one file: every line whole

WANT is a file of the exact bytes that the program must write. COMMAND is
the program, behind its emulator or container runner where it needs one;
for the handle-* cases, behind the launcher of tests/launcher.cpp, which
takes the case's handles before the program, COMMAND's last word.

It exits with the harness's statuses (tests/harness.py, doc/testing.md).
It needs Python 3.9.
"""
import errno
import locale
import os
import re
import resource
import select
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time
import tty

sys.dont_write_bytecode = True  # the suite leaves the source tree alone
import harness  # noqa: E402
from harness import fail, finish, need, setup_error, skip, usage  # noqa: E402

harness.name = "run"
# A run that does not end by itself within this many seconds is ended, and
# fails as a hang. The program ends in milliseconds; under an emulator on a
# loaded machine (Wine, with 200 runs of the concurrent case beside it, and
# another suite's) its start alone has taken over ten seconds.
TIME_LIMIT = 60


def shown(data, limit=400):
    """Bytes as a reader can see them, cut short."""
    text = repr(bytes(data[:limit]))[2:-1]
    return text + ("..." if len(data) > limit else "")


def want_bytes(path):
    if not os.path.isfile(path):
        setup_error("no file of the expected bytes: " + path)
    with open(path, "rb") as f:
        return f.read()


class Scratch:
    """A folder of the run's own, removed when it ends, read-only parts
    and all."""

    def __init__(self):
        try:
            self.path = tempfile.mkdtemp(prefix="tolva-hello-test.")
        except OSError as e:
            setup_error("cannot make a temporary folder: %s" % e)

    def __call__(self, *names):
        return os.path.join(self.path, *names)

    def remove(self):
        for top, dirs, _ in os.walk(self.path):
            for d in dirs:
                try:
                    os.chmod(os.path.join(top, d), 0o700)
                except OSError:
                    pass
        shutil.rmtree(self.path, ignore_errors=True)


def signal_number(name):
    number = getattr(signal, name, None)
    if number is None:
        skip("this platform has no %s, which the case raises" % name)
    return number


def full_device():
    """/dev/full, where it is a character device whose writes fail with
    ENOSPC; anything else cannot make the case."""
    path = "/dev/full"
    try:
        if not stat.S_ISCHR(os.stat(path).st_mode):
            skip("%s is not a character device here, so no full device can "
                 "be given" % path, "/dev/full")
        fd = os.open(path, os.O_WRONLY)
    except OSError as e:
        skip("there is no %s here (%s), so no full device can be given"
             % (path, e.strerror), "/dev/full")
    try:
        os.write(fd, b"x")
    except OSError as e:
        if e.errno == errno.ENOSPC:
            return fd
        os.close(fd)
        skip("%s fails writes with %s, not ENOSPC" % (path, errno.errorcode.get(e.errno)),
             "/dev/full")
    os.close(fd)
    skip("%s takes writes here: it is not a full device" % path, "/dev/full")


def terminal():
    """A pseudo-terminal, as (master, slave)."""
    try:
        return os.openpty()
    except OSError as e:
        skip("no pseudo-terminal can be made here (%s)" % e.strerror, "/dev/pts")


# The kinds of standard input and output, each made once, by a maker: a
# function of the Run that returns the descriptor that the program gets
# (None where it gets none) and sets up what else the kind needs: an end
# of its own kept open until the program has ended, a signal's state, a
# size limit, the launcher's handles, a check once the run has ended.


def input_null(run):
    return run.given(os.open(os.devnull, os.O_RDONLY))


def input_closed(run):
    run.close_in_child.append(0)


def input_silent(run):
    reader, writer = os.pipe()
    run.keep.append(writer)
    return run.given(reader)


# The file that the "file" input gives, and where in it the program gets
# it: at the start of its second line, as a shell loop reading a list
# would give it (`while read -r l; do tolva-hello; done <list`). The
# program shares that offset with this runner: a read or a seek of its
# standard input would move it, and eat the loop's list.
INPUT_LINES = b"one\ntwo\nthree\n"
INPUT_OFFSET = 4


def input_file(run):
    path = run.scratch("input")
    with open(path, "wb") as f:
        f.write(INPUT_LINES)
    fd = os.open(path, os.O_RDONLY)
    os.lseek(fd, INPUT_OFFSET, os.SEEK_SET)
    run.keep.append(fd)

    def check():
        at = os.lseek(fd, 0, os.SEEK_CUR)
        if at != INPUT_OFFSET:
            yield ("standard input, a file of %d bytes given at byte %d, is at byte %d "
                   "after the run: the program read it or moved it"
                   % (len(INPUT_LINES), INPUT_OFFSET, at))
        with open(path, "rb") as f:
            if f.read() != INPUT_LINES:
                yield "the file on standard input changed"
    run.checks.append(check)
    return fd


def input_handle_null(run):
    run.launch.append("--stdin=null")
    return input_null(run)


# Standard input, the kinds that the cases give.
INPUTS = {
    "null": input_null,                # /dev/null, a file at its end
    "closed": input_closed,            # no descriptor 0
    "silent": input_silent,            # a pipe whose writer stays open and never writes
    "file": input_file,                # a file of lines, inside it, to be left where it was
    "handle:null": input_handle_null,  # the launcher's NULL handle (Windows)
}


def output_file(run):
    return run.given(os.open(run.out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644))


def output_pipe(run):
    run.reader, writer = os.pipe()
    return run.given(writer)


def output_tty(run):
    """A live raw terminal whose every byte is kept."""
    run.master, slave = terminal()
    tty.setraw(slave)
    return run.given(slave)


def output_full(run):
    return run.given(full_device())


def output_closed(run):
    run.close_in_child.append(1)


def output_read_only(run):
    path = run.scratch("read-only")
    open(path, "w").close()
    return run.given(os.open(path, os.O_RDONLY))


def output_widowed_pipe(run):
    reader, writer = os.pipe()
    os.close(reader)
    return run.given(writer)


def output_widowed_socket(run):
    """One end of a connected pair of Unix sockets whose other end has
    been closed: a write fails with EPIPE, as to a pipe with no reader."""
    try:
        mine, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
    except (AttributeError, OSError) as e:
        setup_error("cannot make a pair of Unix sockets: %s" % e)
    mine.close()
    return run.given(theirs.detach())


def output_size_limit(run):
    """A file, with a size limit of 0 (RLIMIT_FSIZE) on the program."""
    run.size_limit = 0
    return output_file(run)


def output_hung_up_tty(run):
    """A terminal that has gone away, as after a dropped remote session.
    It is no controlling terminal of the program, and a SIGHUP would end
    the program before it wrote: the case is the failed write."""
    if hasattr(signal, "SIGHUP"):
        run.signals["SIGHUP"] = "ignored"
    master, slave = terminal()
    os.close(master)
    return run.given(slave)


def output_handle(kind):
    """The launcher's standard output of KIND (tests/launcher.cpp); the
    launcher's own is a file."""
    def make(run):
        if kind == "read-only":
            path = run.scratch("read-only")
            open(path, "w").close()
            run.launch.append("--stdout=read:" + path)
        elif kind == "full":
            # Linux's /dev/full, through Wine's drive Z:.
            run.launch.append("--stdout=write:/dev/full")
        else:
            run.launch.append("--stdout=" + kind)
        return output_file(run)
    return make


# Standard output, one kind a row: its maker, the signal that a write to
# it raises, and the exit status that the program must end with, with
# that signal at its default action, and with it ignored. ENDED is the end
# by the signal, which a shell reports as 128 plus its number. Where the
# program runs with no such signals (TOLVA_HELLO_SIGNALS=none: Windows,
# WASI, or as the first process of a container, which signals at their
# default do not end), the status is the one where it is ignored.
#
# Each kind whose status is not 0 is a run case of its own, stdout-KIND
# (handle-stdout-KIND for the launcher's), with its signal ignored; one
# that raises a signal is also stdout-KIND-signal, with it at its default.
# The kinds with status 0 are those that the other cases write to.
ENDED = "ended"
OUTPUTS = [
    # kind                  maker                          raises     default  ignored
    ("file",                output_file,                   None,      0,       0),
    ("pipe",                output_pipe,                   None,      0,       0),
    ("tty",                 output_tty,                    None,      0,       0),
    ("full",                output_full,                   None,      1,       1),
    ("closed",              output_closed,                 None,      1,       1),
    ("read-only",           output_read_only,              None,      1,       1),
    ("widowed-pipe",        output_widowed_pipe,           "SIGPIPE", ENDED,   1),
    ("widowed-socket",      output_widowed_socket,         "SIGPIPE", ENDED,   1),
    ("size-limit",          output_size_limit,             "SIGXFSZ", ENDED,   1),
    ("hung-up-tty",         output_hung_up_tty,            None,      1,       1),
    # Wine makes a Windows program's standard handles of the descriptors
    # that it is given, and a closed one is no closed handle: Wine opens
    # the working folder, read-only, on the free descriptor, so that
    # stdout-closed gives the program a handle to a folder. These give the
    # handles themselves, as another Windows program starting it would:
    # NULL, INVALID_HANDLE_VALUE, one already closed, a file opened only
    # for reading, a file on a full drive, a pipe whose reader has gone.
    ("handle:null",         output_handle("null"),         None,      1,       1),
    ("handle:invalid",      output_handle("invalid"),      None,      1,       1),
    ("handle:closed",       output_handle("closed"),       None,      1,       1),
    ("handle:read-only",    output_handle("read-only"),    None,      1,       1),
    ("handle:full",         output_handle("full"),         None,      1,       1),
    ("handle:widowed-pipe", output_handle("widowed-pipe"), None,      1,       1),
]
OUTPUT = {row[0]: row[1:] for row in OUTPUTS}

LONG = "0" * 30000  # 30000 bytes, within what Windows allows

# The cases of standard input and of arguments, one a row: its name,
# standard input, standard output, then the arguments. Each run happens in
# a folder of its own that holds a.txt, b and c.dat, files that the
# wildcard patterns match. The cases of standard output follow from
# OUTPUTS.
CASES = [
    # name                        stdin          stdout        arguments
    ("to-file",                   "null",        "file",       []),
    ("to-pipe",                   "null",        "pipe",       []),
    ("args-several",              "null",        "file",       ["one", "two", "three"]),
    ("args-wildcards",            "null",        "file",       ["*", "?", "[a-z]*", "*.txt"]),
    ("args-empty",                "null",        "file",       [""]),
    ("args-space",                "null",        "file",       ["two words"]),
    ("args-options",              "null",        "file",       ["--help", "--version", "--", "-"]),
    ("args-not-utf8",             "null",        "file",       [b"\xff\xfe", b"caf\xe9"]),
    ("args-long",                 "null",        "file",       [LONG]),
    ("stdin-closed",              "closed",      "file",       []),
    ("stdin-silent-pipe",         "silent",      "file",       []),
    ("stdin-file",                "file",        "file",       []),
    ("handle-stdin-null",         "handle:null", "file",       []),
]


def run_cases():
    """Every run case, as (NAME, STDIN, STDOUT, SIGNAL, ARGUMENTS), where
    SIGNAL is the state of the signal that STDOUT raises: "ignored" or
    "default"."""
    for name, stdin, stdout, args in CASES:
        yield name, stdin, stdout, "default", args
    for kind, _, raises, default, ignored in OUTPUTS:
        if default == ignored == 0:
            continue
        name = ("handle-stdout-" + kind[len("handle:"):] if kind.startswith("handle:")
                else "stdout-" + kind)
        yield name, "null", kind, "ignored", []
        if raises:
            yield name + "-signal", "null", kind, "default", []


# The strace groups, CALL.OUTPUT: which calls fail, with standard output
# on a file, a pipe or a terminal (where a C library would buffer by
# lines).
#
#   CALL   what fails                                   what must follow
#   write  each write (or writev, as musl writes) to    status 1, stderr empty
#          stdout in turn, with each of EIO ENOSPC
#          EDQUOT EFBIG, and EPIPE with SIGPIPE ignored
#   close  the close of stdout: EIO ENOSPC EDQUOT,      status 1, stderr empty
#          errors that a file system may report late
#   fstat  the fstat of stdout (stdio then picks a      the two lines and 0
#          buffer size of its own)
#   nomem  every brk and mmap from the fstat of stdout  the two lines and 0,
#          on, so that no buffer can be had             or status 1
#
# A C library that makes no such call has nothing there to fail (musl's
# stdout buffer is static, and it asks the terminal, not fstat, how to
# buffer): the build registers only the groups that apply to it, and one
# that finds no call to fail is a set-up error.
INJECT_CALLS = ("write", "close", "fstat", "nomem")
TRACED_OUTPUTS = ("file", "pipe", "tty")


class Run:
    """One run of COMMAND, then ARGS, with standard input INPUT and
    standard output OUTPUT (kinds of INPUTS and OUTPUTS), in the folder
    CWD, its standard error in ERR; what it wrote, for a file, a pipe or a
    live terminal, in OUT. SIGNALS maps signal names to "ignored" or
    "default", set in the program before it starts; ENVIRONMENT holds
    variables that it gets beside this runner's. Where the kinds give the
    launcher handles, the launcher is COMMAND's last word but one. Sets
    status (a shell's: 128 plus the number of a signal that ended it),
    out_bytes, timed_out, left_running (a process of its own group outlived
    it), and faults, what the kinds' own checks found after the run."""

    def __init__(self, scratch, command, input_kind, output_kind, cwd=None,
                 signals=None, args=(), environment=None):
        self.scratch = scratch
        self.command = list(command)
        self.args = list(args)
        self.input_kind = input_kind
        self.output_kind = output_kind
        self.cwd = cwd
        self.signals = dict(signals or {})
        self.environment = environment
        self.size_limit = None
        self.status = None
        self.timed_out = False
        self.out = scratch("out")
        self.err = scratch("err")
        self.out_bytes = b""
        self.faults = []

    def _preexec(self):
        for name, how in self.signals.items():
            number = getattr(signal, name)
            signal.signal(number, signal.SIG_IGN if how == "ignored" else signal.SIG_DFL)
        if self.size_limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (self.size_limit, self.size_limit))
        for fd in self.close_in_child:
            os.close(fd)

    def given(self, fd):
        """FD is the program's: this runner closes it once it has started."""
        self.gone.append(fd)
        return fd

    def start(self):
        self.keep = []  # this runner's ends, closed once the program has ended
        self.gone = []  # descriptors given to the program, closed here after the start
        self.close_in_child = []
        self.checks = []  # each yields what it finds wrong once the program has ended
        self.launch = []  # the launcher's words, before the program's
        self.reader = None
        self.master = None
        if self.input_kind not in INPUTS:
            setup_error("no kind of standard input named '%s'" % self.input_kind)
        if self.output_kind not in OUTPUT:
            setup_error("no kind of standard output named '%s'" % self.output_kind)
        stdin = INPUTS[self.input_kind](self)
        stdout = OUTPUT[self.output_kind][0](self)
        command = self.command
        if self.launch:
            if len(command) < 2:
                usage("run.py run CASE WANT LAUNCHER... PROGRAM")
            command = command[:-1] + self.launch + command[-1:]
        words = [w if isinstance(w, bytes) else os.fsencode(w) for w in command + self.args]
        environment = None
        if self.environment:
            environment = dict(os.environ)
            environment.update(self.environment)

        # Under a size limit, a file on standard error would be limited
        # too: a stray byte there would fail with EFBIG, or raise the very
        # SIGXFSZ that the case waits for, and never be seen. There the
        # runner reads standard error from a pipe.
        self.err_reader = None
        if self.size_limit is not None:
            self.err_reader, err = os.pipe()
        else:
            err = os.open(self.err, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        self.given(err)
        try:
            self.process = subprocess.Popen(
                words, stdin=stdin, stdout=stdout, stderr=err, env=environment,
                cwd=self.cwd, preexec_fn=self._preexec, close_fds=True,
                start_new_session=True)
        except OSError as e:
            setup_error("cannot start %s: %s" % (self.command[0], e.strerror))
        except subprocess.SubprocessError as e:
            setup_error("cannot set the conditions up in the program's "
                        "process: %s" % e)
        for fd in self.gone:
            os.close(fd)

    def wait(self):
        deadline = time.monotonic() + TIME_LIMIT
        source = self.reader if self.reader is not None else self.master
        chunks = {fd: [] for fd in (source, self.err_reader) if fd is not None}
        # Read until the last writer closes its end: end of file on a pipe,
        # EIO on a terminal's master.
        open_ends = list(chunks)
        while open_ends:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            ready, _, _ = select.select(open_ends, [], [], left)
            if not ready:
                break
            for fd in ready:
                try:
                    data = os.read(fd, 65536)
                except OSError as e:
                    if e.errno != errno.EIO:
                        raise
                    data = b""
                if data:
                    chunks[fd].append(data)
                else:
                    open_ends.remove(fd)
        try:
            self.process.wait(max(deadline - time.monotonic(), 0.01))
        except subprocess.TimeoutExpired:
            self.timed_out = True
            self.process.kill()
            self.process.wait()
        for fd in chunks:
            os.close(fd)
        for check in self.checks:
            self.faults.extend(check())
        for fd in self.keep:
            os.close(fd)
        code = self.process.returncode
        self.status = 128 - code if code < 0 else code
        # The program runs in a session and a process group of its own: a
        # process still in that group once it has ended is one that it left
        # running, which is ended here. Under Wine the group holds Wine's
        # own (a server that a run starts, and its services), which
        # TOLVA_HELLO_EMULATOR_PROCESSES says: there nothing is judged.
        self.left_running = False
        try:
            os.killpg(self.process.pid, 0)
            self.left_running = not os.environ.get("TOLVA_HELLO_EMULATOR_PROCESSES")
            if self.left_running:
                os.killpg(self.process.pid, signal.SIGKILL)
        except OSError:
            pass
        if source is not None:
            self.out_bytes = b"".join(chunks[source])
            with open(self.out, "wb") as f:
                f.write(self.out_bytes)
        elif os.path.exists(self.out):
            with open(self.out, "rb") as f:
                self.out_bytes = f.read()
        if self.err_reader is not None:
            self.err_bytes = b"".join(chunks[self.err_reader])
            with open(self.err, "wb") as f:
                f.write(self.err_bytes)
        else:
            with open(self.err, "rb") as f:
                self.err_bytes = f.read()
        return self.status

    def run(self):
        self.start()
        return self.wait()


def signal_states(output, state):
    """The states of SIGPIPE and SIGXFSZ in a run to OUTPUT, whatever this
    runner inherited: at their default, but for the one that OUTPUT
    raises, which is in STATE ("ignored" or "default")."""
    signals = {name: "default" for name in ("SIGPIPE", "SIGXFSZ") if hasattr(signal, name)}
    raises = OUTPUT[output][1]
    if raises:
        signal_number(raises)
        signals[raises] = state
    return signals


def crash_of(err):
    """The line of Wine's that tells of the program's crash, in the
    standard error ERR, or None. It is the program's fault, not Wine's."""
    for line in err.decode("utf-8", "replace").splitlines():
        if re.match(r"wine: Unhandled (exception|page fault)", line):
            return line
    return None


def check_runner_trouble(err):
    """Wine's own complaints (its server gone, say) are the emulator's
    trouble, the launcher's and the container runner's their own: runc
    needs root, or a user namespace. But a crash is the program's, and its
    line is returned, where there is one."""
    lines = err.decode("utf-8", "replace").splitlines()
    crash = crash_of(err)
    if crash:
        return crash
    if any(re.match(r"(wine client error|wine: |[0-9a-f]{4}:(err|fixme|warn):)", line)
           for line in lines):
        setup_error("Wine failed: " + " / ".join(lines[:3]))
    if any(line.startswith("launcher: ") for line in lines):
        setup_error("the launcher could not start the program: " + " / ".join(lines[:3]))
    if any(line.startswith("oci-run: ") for line in lines):
        if os.getuid() != 0:
            skip("runc cannot start a container as uid %d: %s" % (os.getuid(), lines[0]), "runc")
        setup_error("the container could not be run: " + " / ".join(lines[:3]))


def want_status_of(output, state):
    """The exit status that a run to OUTPUT must end with, its signal in
    STATE, and how to say it."""
    _, raises, default, ignored = OUTPUT[output]
    how = os.environ.get("TOLVA_HELLO_SIGNALS", "posix")
    if how not in ("posix", "none"):
        setup_error("TOLVA_HELLO_SIGNALS is posix or none, not '%s'" % how)
    status = default if state == "default" and how == "posix" else ignored
    if status == ENDED:
        status = 128 + signal_number(raises)
        return status, "the end by %s (status %d)" % (raises, status)
    return status, "status %d" % status


def run_case(argv):
    if len(argv) < 3:
        usage("run.py run CASE WANT COMMAND...")
    case, want_path, command = argv[0], argv[1], argv[2:]
    harness.name = case
    # The run happens in a folder of its own: paths given relative to this
    # one are taken from here.
    command = [os.path.abspath(w) if "/" in w and os.path.exists(w) else w for w in command]
    rows = [row for row in run_cases() if row[0] == case]
    if not rows:
        setup_error("no case named '%s'" % case)
    _, stdin, stdout, state, args = rows[0]
    want = want_bytes(want_path)

    scratch = Scratch()
    try:
        work = scratch("work")
        os.mkdir(work)
        for name in ("a.txt", "b", "c.dat"):
            open(os.path.join(work, name), "w").close()
        before = sorted(os.listdir(work))

        run = Run(scratch, command, stdin, stdout, cwd=work,
                  signals=signal_states(stdout, state), args=args)
        status = run.run()
        crash = check_runner_trouble(run.err_bytes)

        want_status, said = want_status_of(stdout, state)
        if run.timed_out:
            fail("did not end by itself within %d seconds" % TIME_LIMIT)
        if crash:
            fail("it crashed (exit status %d, want %s): %s" % (status, said, crash))
        elif status != want_status and not run.timed_out:
            fail("exit status %d, want %s" % (status, said))
        if want_status == 0 and run.out_bytes != want:
            fail("standard output is not the two lines: want %s, got %s"
                 % (shown(want), shown(run.out_bytes)))
        if run.err_bytes and not crash:
            fail("standard error is not empty: " + shown(run.err_bytes))
        if run.left_running:
            fail("a process that it started still runs after it ended")
        for fault in run.faults:
            fail(fault)
        after = sorted(os.listdir(work))
        if before != after:
            fail("the working directory changed: %s, then %s" % (before, after))
        if not harness.failed:
            print("%s: %s, as it must" % (case, said))
    finally:
        scratch.remove()
    finish()


def need_strace():
    need("strace", "strace")
    probe = subprocess.run(["strace", "-o", os.devnull, "true"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if probe.returncode != 0:
        skip("strace cannot trace here (no ptrace permission?)", "strace")


# The locale that every traced run has: a real one, whose files a program
# that sets its locale from the environment would open.
LOCALE = "C.UTF-8"


def real_locale():
    """A skip where LOCALE is not there to be set."""
    try:
        old = locale.setlocale(locale.LC_ALL)
        locale.setlocale(locale.LC_ALL, LOCALE)
        locale.setlocale(locale.LC_ALL, old)
    except locale.Error:
        skip("there is no locale %s here" % LOCALE, "libc-bin")


def traced(scratch, command, output, options=(), signals=None, input_kind="null"):
    """One run of COMMAND under strace, in LOCALE, its input INPUT_KIND
    and its output on OUTPUT; strace's record in scratch("log")."""
    log = scratch("log")
    if os.path.exists(log):
        os.unlink(log)
    states = {"SIGPIPE": "default"}
    states.update(signals or {})
    run = Run(scratch, ["strace", "-f", "-qq", "-o", log] + list(options) + ["--"]
              + command, input_kind, output, signals=states,
              environment={"LC_ALL": LOCALE})
    run.run()
    # strace's own words go to the standard error that it shares with the
    # program: they are the harness's trouble, not a stray byte of the
    # program's.
    own = [line for line in run.err_bytes.decode("utf-8", "replace").splitlines()
           if line.startswith("strace: ")]
    if own:
        setup_error("strace says: " + " / ".join(own[:3]))
    if run.timed_out:
        fail("did not end by itself within %d seconds" % TIME_LIMIT)
    if not os.path.isfile(log) or os.path.getsize(log) == 0:
        setup_error("strace left no record", run.err)
    with open(log, encoding="utf-8", errors="replace") as f:
        run.log = f.read()
    return run


def check_written(run, want):
    """A run that must have written the two lines: status 0, the bytes of
    WANT on standard output, nothing on standard error, and nothing that
    its kinds' own checks found."""
    if run.status != 0:
        fail("exit status %d, want 0" % run.status)
    if run.out_bytes != want:
        fail("standard output is not the two lines: want %s, got %s"
             % (shown(want), shown(run.out_bytes)))
    if run.err_bytes:
        fail("standard error is not empty: " + shown(run.err_bytes))
    for fault in run.faults:
        fail(fault)


def writes(argv):
    if len(argv) < 3 or argv[0] not in TRACED_OUTPUTS:
        usage("run.py writes file|pipe|tty WANT COMMAND...")
    output, want_path, command = argv[0], argv[1], argv[2:]
    harness.name = "writes." + output
    want = want_bytes(want_path)
    need_strace()
    scratch = Scratch()
    try:
        run = traced(scratch, command, output,
                     ["-e", "trace=write,writev,pwrite64,pwritev,pwritev2"])
        check_written(run, want)
        calls = re.findall(r"^(?:[0-9]+ +)?([a-z0-9]+)\(([0-9]+),.* = (-?[0-9]+)",
                           run.log, re.M)
        if not calls:
            fail("no write at all")
        # Where the lines end in WANT: the byte counts that a write may end at.
        ends = set(m.end() for m in re.finditer(b"\n", want))
        at = 0
        for call, fd, result in calls:
            result = int(result)
            if fd != "1":
                fail("a %s of %d bytes to descriptor %s, not to standard output"
                     % (call, result, fd))
                continue
            if result <= 0:
                fail("a %s to standard output that wrote %d bytes" % (call, result))
                continue
            at += result
            if at not in ends:
                fail("a %s to standard output ends at byte %d, inside a line" % (call, at))
        if at != len(want):
            fail("the writes to standard output hold %d bytes, not %d" % (at, len(want)))
        if not harness.failed:
            print("%s: %s of whole lines, of %s bytes" % (
                harness.name, "1 write" if len(calls) == 1 else "%d writes" % len(calls),
                " ".join(c[2] for c in calls)))
        else:
            sys.stderr.write("".join("  %s(%s) = %s\n" % c for c in calls))
    finally:
        scratch.remove()
    finish()


# What a trace may show the program open: the dynamic loader's cache and
# settings, and the shared libraries that it loads, where it looks for
# them. Anything else is a file that the program has no business with: a
# locale's, the modules of a character set, a file of settings.
LOADER_FILE = re.compile(r"/etc/(ld\.so\.cache|ld\.so\.preload|ld-musl-[^/]+\.path)\Z")
LIBRARY = re.compile(r"/(?:[^/]+/)*(?:lib|ld-)[^/]*\.so(?:\.[0-9]+)*\Z")
LOCALE_FILE = re.compile(r"/(locale|gconv)(/|\Z)|/locale-archive\Z")
OPENS = ("open", "openat", "openat2", "creat", "open_by_handle_at")
# The calls that read a descriptor, and which of their arguments it is.
READS = {"read": 0, "pread64": 0, "readv": 0, "preadv": 0, "preadv2": 0,
         "mmap": 4, "mmap2": 4, "sendfile": 1, "sendfile64": 1, "splice": 0,
         "copy_file_range": 0}


def trespasses(log):
    """What strace's record LOG shows the program do that it must never do:
    each file that it opens, or tries to, but the loader's, and each read
    of a descriptor other than those."""
    found = []
    loaders = set()  # descriptors open on the loader's files
    names = {}  # the others that it opened, and the files that they are
    for call, args, result in re.findall(
            r"^(?:[0-9]+ +)?([a-z0-9_]+)\((.*)\) += (-?[0-9]+|\?)", log, re.M):
        fd = int(result) if result != "?" else -1
        if call in OPENS:
            path = re.search(r'"((?:[^"\\]|\\.)*)"', args)
            path = path.group(1) if path else None
            if path and (LOADER_FILE.match(path) or
                         (LIBRARY.match(path) and not LOCALE_FILE.search(path))):
                if fd >= 0:
                    loaders.add(fd)
                continue
            loaders.discard(fd)
            if path and fd >= 0:
                names[fd] = path
            found.append("it opens %s%s" % (
                path or "a file by its handle",
                ", a locale's file" if path and LOCALE_FILE.search(path) else ""))
        elif call == "close" and args.strip().isdigit():
            loaders.discard(int(args))
            names.pop(int(args), None)
        elif call in READS:
            words = args.split(", ")
            if len(words) <= READS[call] or not words[READS[call]].isdigit():
                continue
            if call.startswith("mmap") and "MAP_ANONYMOUS" in args:
                continue
            read = int(words[READS[call]])
            if read not in loaders:
                found.append("it reads %s (%s)" % (
                    names.get(read, "standard input" if read == 0
                              else "descriptor %d" % read), call))
    return found


def report_trespasses(log):
    """Each trespass that LOG shows, as a fault of the program."""
    found = trespasses(log)
    for what in found[:5]:
        fail(what)
    if len(found) > 5:
        fail("and %d more of the same kinds" % (len(found) - 5))
    return found


def trace(argv):
    """One run under strace, in a real locale, with standard input a file
    of lines: the two lines and status 0, standard input where it was given,
    and nothing opened and nothing read but by the dynamic loader."""
    if len(argv) < 2:
        usage("run.py trace WANT COMMAND...")
    want_path, command = argv[0], argv[1:]
    harness.name = "trace"
    want = want_bytes(want_path)
    need_strace()
    real_locale()
    scratch = Scratch()
    try:
        run = traced(scratch, command, "file", input_kind="file")
        check_written(run, want)
        report_trespasses(run.log)
        if not re.search(r"^(?:[0-9]+ +)?writev?\(1,", run.log, re.M):
            setup_error("strace's record shows no write to standard output: "
                        "it did not follow the program", scratch("log"))
        if not harness.failed:
            opened = len(re.findall(r"^(?:[0-9]+ +)?(?:%s)\(" % "|".join(OPENS),
                                    run.log, re.M))
            opens = ("no open" if not opened else "%d %s, all the loader's" % (
                opened, "open" if opened == 1 else "opens"))
            print("trace: under LC_ALL=%s, with standard input a file: %s, no read "
                  "but of the loader's files, standard input left where it was"
                  % (LOCALE, opens))
    finally:
        scratch.remove()
    finish()


def calls_of(log):
    """The calls of one run as (NAME, ARGS), in order; strace's own lines
    (signals, exits) left out."""
    return re.findall(r"^(?:[0-9]+ +)?([a-z0-9_]+)\((.*)$", log, re.M)


def ordinal(clean, name, start):
    """Which call of that name (1 for the first) is the first whose
    arguments start with START, in the clean run."""
    n = 0
    for call, args in clean:
        if call == name:
            n += 1
            if args.startswith(start):
                return n
    return None


def inject(argv):
    if len(argv) < 3:
        usage("run.py inject GROUP WANT COMMAND...")
    group, want_path, command = argv[0], argv[1], argv[2:]
    harness.name = "inject." + group
    call, _, output = group.partition(".")
    if call not in INJECT_CALLS or output not in TRACED_OUTPUTS:
        setup_error("no group named '%s'" % group)
    want = want_bytes(want_path)
    need_strace()
    scratch = Scratch()
    ran = [0]

    def check(run, what, allowed):
        """After a run with a failure injected, the failure must show in
        strace's record, standard error must be empty, and the result must
        be one that ALLOWED allows: "fails" (status 1), "writes" (the two
        lines and status 0) or "either"."""
        ran[0] += 1
        if "(INJECTED)" not in run.log:
            fail("%s: strace did not inject the failure" % what)
            return
        wrote = run.status == 0 and run.out_bytes == want
        if run.status == 0 and not wrote:
            fail("%s: status 0 with other bytes than the two lines" % what)
        elif not ((allowed in ("fails", "either") and run.status == 1)
                  or (allowed in ("writes", "either") and wrote)):
            fail("%s: status %d" % (what, run.status))
        if run.err_bytes:
            fail("%s: standard error is not empty: %s" % (what, shown(run.err_bytes, 200)))

    try:
        # The clean run: the two lines and status 0, and the calls it made.
        clean_run = traced(scratch, command, output)
        if clean_run.status != 0 or clean_run.out_bytes != want or clean_run.err_bytes:
            sys.stderr.write(clean_run.err_bytes.decode("utf-8", "replace"))
            fail("the run without any failure is not right (status %d)" % clean_run.status)
            finish()
        if report_trespasses(clean_run.log):
            finish()
        clean = calls_of(clean_run.log)
        # The first fstat-like call on standard output, where stdio sizes
        # its buffer.
        fstat_at = next((i for i, (c, a) in enumerate(clean)
                         if c in ("fstat", "fstat64", "newfstatat", "fstatat64", "statx")
                         and a.startswith("1,")), None)

        if call == "write":
            writes_made = [(c, a) for c, a in clean if c in ("write", "writev")]
            if not writes_made:
                fail("the clean run made no write")
            if any(not a.startswith("1,") for _, a in writes_made):
                fail("the program writes elsewhere than to standard output")
            for fn in ("write", "writev"):
                n = sum(1 for c, _ in writes_made if c == fn)
                for k in range(1, n + 1):
                    for e in ("EIO", "ENOSPC", "EDQUOT", "EFBIG", "EPIPE"):
                        # EPIPE as a writer sees it with SIGPIPE ignored.
                        states = {"SIGPIPE": "ignored"} if e == "EPIPE" else {}
                        run = traced(scratch, command, output,
                                     ["-e", "inject=%s:error=%s:when=%d" % (fn, e, k)], states)
                        check(run, "%s %d of %d fails with %s" % (fn, k, n, e), "fails")
        elif call == "close":
            k = ordinal(clean, "close", "1)")
            if k is None:
                fail("the clean run never closes standard output")
                finish()
            for e in ("EIO", "ENOSPC", "EDQUOT"):
                run = traced(scratch, command, output,
                             ["-e", "inject=close:error=%s:when=%d" % (e, k)])
                if not re.search(r"^([0-9]+ +)?close\(1\) .*\(INJECTED\)", run.log, re.M):
                    fail("close of stdout, %s: the failed close was another's" % e)
                check(run, "close of stdout fails with %s" % e, "fails")
        else:
            if fstat_at is None:
                setup_error("the C library never fstats standard output: it sizes "
                            "and allocates no buffer by it")
            if call == "fstat":
                fn = clean[fstat_at][0]
                k = ordinal(clean, fn, "1,")
                run = traced(scratch, command, output,
                             ["-e", "inject=%s:error=EIO:when=%d" % (fn, k)])
                check(run, "%s of stdout fails with EIO" % fn, "writes")
            else:
                # From the fstat on, each of these calls fails from its
                # next use on: its ordinal then is one more than its uses
                # before the fstat.
                options, later = [], 0
                for fn in ("brk", "mmap", "mmap2"):
                    probe = subprocess.run(["strace", "-e", "trace=" + fn, "-o", os.devnull,
                                            "true"], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                    if probe.returncode != 0:
                        continue
                    before = sum(1 for c, _ in clean[:fstat_at + 1] if c == fn)
                    later += sum(1 for c, _ in clean[fstat_at:] if c == fn)
                    options += ["-e", "inject=%s:error=ENOMEM:when=%d+" % (fn, before + 1)]
                if later == 0:
                    setup_error("the program asks for no memory after the fstat of stdout")
                run = traced(scratch, command, output, options)
                check(run, "brk and mmap fail with ENOMEM from the fstat of stdout on",
                      "either")
        if not harness.failed:
            print("%s: %d failing %s, each reported as it must be"
                  % (group, ran[0], "run" if ran[0] == 1 else "runs"))
    finally:
        scratch.remove()
    finish()


def concurrent(argv):
    """Starts many runs at once, all appending to one file, as jobs that
    log to one place do: every run must end with status 0 and an empty
    standard error, and the file must hold every line whole: as many
    greetings as number lines, one of each a run, and never more number
    lines than greetings before any point, since each run writes its
    greeting first. A run's two lines need not stand together: other runs'
    lines may come between them."""
    harness.name = "concurrent"
    if len(argv) < 3 or not argv[0].isdigit():
        usage("run.py concurrent RUNS WANT COMMAND...")
    runs, want_path, command = int(argv[0]), argv[1], argv[2:]
    want = want_bytes(want_path)
    lines = want.split(b"\n")
    scratch = Scratch()
    try:
        out = scratch("out")
        open(out, "wb").close()
        # All runs wait at one gate, a pipe, until every one has started;
        # then closing it lets them go. They are forked here, not started
        # by subprocess, which would wait for each to start its program.
        gate_r, gate_w = os.pipe()
        devnull = os.open(os.devnull, os.O_RDONLY)
        words = [os.fsencode(w) for w in command]
        pids = {}
        for i in range(runs):
            fd = os.open(out, os.O_WRONLY | os.O_APPEND)
            err = os.open(scratch("err.%d" % i), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
            pid = os.fork()
            if pid == 0:
                try:
                    os.close(gate_w)
                    os.read(gate_r, 1)
                    os.dup2(devnull, 0)
                    os.dup2(fd, 1)
                    os.dup2(err, 2)
                    for extra in (gate_r, devnull, fd, err):
                        os.close(extra)
                    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
                    os.execvp(words[0], words)
                except BaseException as e:  # noqa: B036 - the child must not return
                    os.write(2, ("run.py: cannot start %s: %s\n" % (command[0], e)).encode())
                finally:
                    os._exit(127)
            pids[pid] = i
            os.close(fd)
            os.close(err)
        os.close(devnull)
        os.close(gate_r)
        os.close(gate_w)
        deadline = time.monotonic() + TIME_LIMIT
        statuses = {}
        while pids:
            pid, status = os.waitpid(-1, os.WNOHANG)
            if pid == 0:
                if time.monotonic() > deadline:
                    for pid, i in pids.items():
                        os.kill(pid, signal.SIGKILL)
                        os.waitpid(pid, 0)
                        statuses[i] = None  # it hung, and was ended here
                    break
                time.sleep(0.01)
                continue
            i = pids.pop(pid)
            statuses[i] = (os.WEXITSTATUS(status) if os.WIFEXITED(status)
                           else 128 + os.WTERMSIG(status))
        # A crash is told of as a crash, even where something kept the
        # crashed run alive past the time limit (a debugger). The runs that
        # crashed, and those that hung, are told of once for all.
        crashed, hung = [], []
        for i in sorted(statuses):
            with open(scratch("err.%d" % i), "rb") as f:
                err = f.read()
            if err.startswith(b"run.py: cannot start"):
                setup_error(err.decode("utf-8", "replace").strip())
            crash = crash_of(err)
            if crash:
                crashed.append(i)
                if len(crashed) == 1:
                    fail("run %d crashed (%s): %s" % (
                        i, "exit status %d" % statuses[i] if statuses[i] is not None
                        else "still running after %d seconds" % TIME_LIMIT, crash))
                continue
            if statuses[i] is None:
                hung.append(i)
                if len(hung) == 1:
                    fail("run %d did not end by itself within %d seconds" % (i, TIME_LIMIT))
            elif statuses[i] != 0:
                fail("run %d: exit status %d, want 0" % (i, statuses[i]))
            if err:
                fail("run %d: standard error is not empty: %s" % (i, shown(err, 200)))
        for which, what in ((crashed, "crashed"), (hung, "did not end by themselves")):
            if len(which) > 1:
                fail("%d of the %d runs %s" % (len(which), runs, what))

        with open(out, "rb") as f:
            got = f.read()
        if len(got) != runs * len(want):
            fail("the file holds %d bytes, not %d times %d" % (len(got), runs, len(want)))
        if not got.endswith(b"\n"):
            fail("the file does not end at a line end")
        greetings = numbers = others = ahead = 0
        for n, line in enumerate(got.split(b"\n")[:-1], 1):
            if line == lines[0]:
                greetings += 1
            elif line == lines[1]:
                numbers += 1
                if numbers > greetings and not ahead:
                    ahead = n
            else:
                others += 1
        if others:
            fail("%d lines are neither of the two lines" % others)
        if greetings != runs:
            fail("%d greetings, not %d" % (greetings, runs))
        if numbers != runs:
            fail("%d number lines, not %d" % (numbers, runs))
        if ahead:
            fail("line %d is a number line with no greeting left before it to pair with"
                 % ahead)
        if not harness.failed:
            print("concurrent: %d runs at once, every line whole, every number line "
                  "after its greeting" % runs)
    finally:
        scratch.remove()
    finish()


def main(argv):
    if sys.version_info < (3, 9):
        setup_error("run.py needs Python 3.9 or later, not %d.%d" % sys.version_info[:2])
    if len(argv) == 2 and argv[0] == "list":
        if argv[1] == "run":
            print("\n".join(row[0] for row in run_cases()))
        elif argv[1] == "inject":
            print("\n".join("%s.%s" % (c, o) for c in INJECT_CALLS for o in TRACED_OUTPUTS))
        else:
            usage("run.py list run|inject")
        sys.exit(0)
    commands = {"run": run_case, "writes": writes, "trace": trace, "inject": inject,
                "concurrent": concurrent}
    if not argv or argv[0] not in commands:
        usage("run.py list run|inject", "run.py run CASE WANT COMMAND...",
              "run.py writes file|pipe|tty WANT COMMAND...",
              "run.py trace WANT COMMAND...",
              "run.py inject GROUP WANT COMMAND...",
              "run.py concurrent RUNS WANT COMMAND...")
    commands[argv[0]](argv[1:])


main(sys.argv[1:])
