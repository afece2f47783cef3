# SPDX-License-Identifier: MIT
"""What the suite's Python drivers share, as tests/harness.sh gives it to
its sh drivers: the messages, each begun with the test's name, and the exit
statuses of doc/testing.md ("Exit statuses"). fail and finish give 1, skip
and need 77 (under CI, 1 unless TOLVA_HELLO_MAY_LACK names the tool),
setup_error and usage 99, and so does an exception that the driver did not
catch.

A driver sets `harness.name`; `harness.failed` is true once a fault is
reported. A driver that imports this module sets sys.dont_write_bytecode
first: the suite leaves the source tree as it found it.
"""
import os
import shutil
import sys
import traceback

name = "tests"
failed = False


def _crashed(kind, value, trace):
    """A driver's own exception (a fork that the system refuses, a file it
    cannot open) is the harness's trouble: a set-up error, never the status
    1 of a fault of the program."""
    if issubclass(kind, KeyboardInterrupt):
        sys.__excepthook__(kind, value, trace)
        return
    sys.stdout.flush()
    say("set-up error, not a fault of the program: the driver stopped on %s"
        % traceback.format_exception_only(kind, value)[-1].strip())
    traceback.print_exception(kind, value, trace)
    sys.stderr.flush()
    os._exit(1 if failed else 99)


sys.excepthook = _crashed


def say(message):
    sys.stderr.write("%s: %s\n" % (name, message))
    sys.stderr.flush()


def fail(message):
    """A fault of the program; the driver goes on, to end with finish."""
    global failed
    say(message)
    failed = True


def finish():
    sys.exit(1 if failed else 0)


def setup_error(message, log=None):
    """The conditions could not be set up; the last lines of LOG, where
    given, show why. A fault found before it still fails."""
    say("set-up error, not a fault of the program: " + message)
    if log and os.path.isfile(log):
        with open(log, "rb") as f:
            lines = f.read().decode("utf-8", "replace").splitlines()[-30:]
        sys.stderr.write("".join(line + "\n" for line in lines))
    sys.exit(1 if failed else 99)


def usage(*lines):
    """The driver was called wrongly; LINES say how to call it."""
    sys.stderr.write("usage: %s\n" % lines[0])
    for line in lines[1:]:
        sys.stderr.write("       %s\n" % line)
    sys.exit(99)


def skip(why, *what):
    """The case needs WHAT, which is missing here."""
    lacking = os.environ.get("TOLVA_HELLO_MAY_LACK", "").split()
    if any(w in lacking for w in what):
        print("%s: skipped: %s, which this system is known to lack "
              "(TOLVA_HELLO_MAY_LACK)" % (name, why))
        sys.exit(77)
    if os.environ.get("CI"):
        say("%s; CI has every tool, so this fails" % why)
        sys.exit(1)
    print("%s: skipped: %s" % (name, why))
    sys.exit(77)


def need(command, package):
    """COMMAND's path; a skip, naming its Debian PACKAGE, where there is
    none."""
    found = shutil.which(command)
    if not found:
        skip("%s is not installed (Debian: %s)" % (command, package),
             command, package)
    return found
