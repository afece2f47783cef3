#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs a command with its standard output on a pseudo-terminal, where a C
library's stdio buffers output by lines unless the program says otherwise.

    on-tty.py hung-up READY COMMAND [ARG...]
        The terminal has gone away, as after a dropped remote session:
        every write to it fails.
    on-tty.py live READY OUT COMMAND [ARG...]
        A raw terminal (no line-end translation) whose every byte is copied
        to the file OUT; ends with the command's exit status.

READY is created once the terminal is in place, just before the command
starts. If it is missing afterwards, the terminal could not be set up (no
/dev/pts, say) or the command could not be started, and the run says
nothing about the command.
"""
import os
import sys
import tty


def start(ready, slave, command):
    os.dup2(slave, 1)
    os.close(slave)
    open(ready, "w").close()
    try:
        os.execvp(command[0], command)
    except OSError as e:
        # Not started: the run says nothing about the command.
        os.unlink(ready)
        sys.stderr.write("on-tty.py: cannot run %s: %s\n" % (command[0], e))
        os._exit(127)


def main():
    mode, ready = sys.argv[1], sys.argv[2]
    if mode == "hung-up":
        master, slave = os.openpty()
        os.close(master)
        start(ready, slave, sys.argv[3:])
    elif mode == "live":
        out = open(sys.argv[3], "wb")
        master, slave = os.openpty()
        tty.setraw(slave)
        pid = os.fork()
        if pid == 0:
            os.close(master)
            start(ready, slave, sys.argv[4:])
        os.close(slave)
        while True:
            try:
                data = os.read(master, 4096)
            except OSError:  # EIO: the last writer has closed its end
                break
            if not data:
                break
            out.write(data)
        out.close()
        _, status = os.waitpid(pid, 0)
        sys.exit(os.waitstatus_to_exitcode(status) % 256
                 if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
    else:
        sys.exit("on-tty.py: hung-up or live, not " + repr(mode))


main()
