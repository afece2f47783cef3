#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Prints the shell commands that a Markdown file shows under a heading.

    python3 tests/readme_blocks.py FILE.md "SECTION HEADING" [--blocks]

Reads the ```sh blocks under the `## SECTION HEADING` line, up to the next
`## ` heading, and prints their commands, one a line: a line that ends in a
backslash, or in `&&`, `||` or `|`, goes on on the next, which is joined to
it with one space for the backslash and the next line's indent. With
--blocks, an empty line follows each block. Exits 1, saying so, where the
file has no such heading or no command under it, and 2 when called wrongly.
"""

import sys

FENCE = "```"


def commands(lines, heading, blocks):
    """The commands of the sh blocks under `## heading`, as lines to print."""
    out = []
    found = inside = False
    section = False
    pending = None
    for number, line in enumerate(lines, 1):
        line = line.rstrip("\r\n")
        if not inside and line.startswith("## "):
            section = line == "## " + heading
            found = found or section
            continue
        if not section:
            continue
        if not inside:
            if line == FENCE + "sh":
                inside = True
            continue
        if line == FENCE:
            if pending is not None:
                raise ValueError("line %d: the block ends within a command: %s" % (number, pending))
            inside = False
            if blocks:
                out.append("")
            continue
        part = line if pending is None else pending + " " + line.lstrip()
        if part.endswith("\\"):
            pending = part[:-1].rstrip()
        elif part.endswith(("&&", "||", "|")):
            pending = part
        else:
            pending = None
            if part.strip():
                out.append(part)
    if inside:
        raise ValueError("a block under \"## %s\" is never closed" % heading)
    if not found:
        raise ValueError("no \"## %s\" heading" % heading)
    return out


def main(argv):
    args = [a for a in argv[1:] if a != "--blocks"]
    if len(args) != 2:
        sys.stderr.write("usage: readme_blocks.py FILE.md \"SECTION HEADING\" [--blocks]\n")
        return 2
    path, heading = args
    try:
        with open(path, encoding="utf-8") as handle:
            found = commands(handle, heading, "--blocks" in argv[1:])
    except (OSError, UnicodeDecodeError, ValueError) as error:
        sys.stderr.write("readme_blocks: %s: %s\n" % (path, error))
        return 1
    if not any(found):
        sys.stderr.write("readme_blocks: %s: no commands under \"## %s\"\n" % (path, heading))
        return 1
    sys.stdout.write("".join(line + "\n" for line in found))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
