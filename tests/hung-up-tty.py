#!/usr/bin/env python3
"""Runs a command with its standard output on a terminal that has gone away,
as after a dropped remote session: stdio makes such an output line-buffered,
so each line is written as soon as it is complete, and every write fails.

    hung-up-tty.py COMMAND [ARG...]
"""
import os
import sys

master, slave = os.openpty()
os.close(master)
os.dup2(slave, 1)
os.close(slave)
os.execvp(sys.argv[1], sys.argv[1:])
