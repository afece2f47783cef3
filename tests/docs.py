#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that the documents say what is so: what they show of the
program's output is what it writes, and what they name of the project is
what the project's own files say.

    docs.py quoted SOURCE WANT
        The output that WANT holds (the suite's expected output), its two
        lines and its byte counts, as the documents quote them: the manual
        page's source (its DESCRIPTION, its `sed -n l` example, its "N bytes
        in all"), README.md (its first plain block, its "N bytes, M on
        Windows") and windows/README.txt (its first indented block, and
        each "N bytes": the CR LF output, or as UTF-16 after a byte order
        mark where its sentence says UTF-16). Nothing is run or rendered.
    docs.py facts SOURCE COPYRIGHT
        LICENSE's copyright line is COPYRIGHT's (ABOUT's), and neither
        README.md nor the documents of doc/ (*.md, *.in) name the version
        (TOLVA_HELLO_VERSION), which project() alone gives. The Windows that
        README.md's table of release files names, "A to B", are those of
        doc/targets.md's "Built for Windows A to B", which the resources
        test holds to the program's header and manifest.
    docs.py news SOURCE CONTACT
        NEWS's form alone, whatever it says: a Debian changelog whose first
        entry is the version, with a date, signed by CONTACT, the packages'
        default contact (ABOUT's), and lines that lintian takes.
    docs.py statuses MACHINE SIGHUP SIGPIPE SIGXFSZ DOCUMENT...
        The exit statuses that the documents give for the ends by these
        signals are 128 plus the numbers given, the target's, which the
        run cases measure. MACHINE is mips or linux: a MIPS build checks
        the statuses said to be those "on MIPS", any other the rest.
    docs.py manpage PAGE WANT
        mandoc finds nothing to warn about in PAGE, and renders it with its
        headings, the project's name and version in its footer, and WANT's
        lines.
    docs.py man PAGE
        man -l renders PAGE cleanly, with the version in its footer.
    docs.py readme SOURCE
        README.md's package line is the native preset's packages on every
        Debian release that it names; and the presets that README.md's table
        of presets (with those that its commands name) and doc/targets.md's
        list of the kinds of preset name are the presets that build and
        test, each of them named in both.
    docs.py keys SOURCE
        The fingerprints that README.md and doc/releasing.md list, each as
        `FINGERPRINT` (40 hexadecimal digits), are the same, and are those
        of the keys in KEYS. While KEYS holds no key, they list none, and
        each says that releases are not signed.
    docs.py readme-txt README COMMAND...
        The README.txt of the Windows .zip shows COMMAND's output, and gives
        the exit statuses that COMMAND ends with, to a file and to one open
        only for reading.

COMMAND is the program, behind its emulator where it needs one. It exits
with the harness's statuses (tests/harness.py, doc/testing.md).
"""
import email.utils
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # the suite leaves the source tree alone
import harness  # noqa: E402
from harness import fail, finish, need, setup_error, skip  # noqa: E402

harness.name = "docs"


def usage():
    sys.stderr.write(__doc__)
    sys.exit(99)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8")
    except (OSError, UnicodeDecodeError) as e:
        setup_error("cannot read %s: %s" % (path, e))


def version():
    v = os.environ.get("TOLVA_HELLO_VERSION", "")
    if not v:
        setup_error("TOLVA_HELLO_VERSION, the project's version, is not set")
    return v


class Output:
    """The expected output: its lines without their ends, and its size with
    LF and with CR LF line ends."""

    def __init__(self, path):
        text = read(path).replace("\r\n", "\n")
        if not text.endswith("\n"):
            setup_error("%s does not end in a line end" % path)
        self.lines = text[:-1].split("\n")
        self.lf = len(text.encode("utf-8"))
        self.crlf = self.lf + len(self.lines)


def shown(what, got, want):
    if got != want:
        fail("%s shows other lines than the program writes:\n"
             "  want: %r\n  got:  %r" % (what, want, got))


def counts(what, text, regex, out):
    said = [int(n) for m in re.findall(regex, text)
            for n in (m if isinstance(m, tuple) else (m,))]
    if said != [out.lf, out.crlf]:
        fail("%s gives the output's size as %s, not %d bytes, %d on Windows"
             % (what, said or "nothing", out.lf, out.crlf))


def sed_l(line):
    """The line as POSIX `sed -n l` writes it, folded where GNU sed folds."""
    escapes = {"\\": "\\\\", "\a": "\\a", "\b": "\\b", "\f": "\\f",
               "\r": "\\r", "\t": "\\t", "\v": "\\v"}
    marked = ""
    for byte in line.encode("utf-8"):
        c = chr(byte)
        if c in escapes:
            marked += escapes[c]
        elif 32 <= byte < 127:
            marked += c
        else:
            marked += "\\%03o" % byte
    folded = []
    while len(marked) > 69:
        folded.append(marked[:69] + "\\")
        marked = marked[69:]
    return folded + [marked + "$"]


def block_after(lines, start, stop):
    """The lines after the first that START matches, up to one that STOP
    matches."""
    for i, line in enumerate(lines):
        if re.match(start, line):
            rest = []
            for line in lines[i + 1:]:
                if re.match(stop, line):
                    return rest
                rest.append(line)
            return rest
    return None


def quoted_page(page, out):
    text = read(page)
    lines = text.split("\n")
    what = os.path.basename(page)
    section = block_after(lines, r"\.Sh DESCRIPTION$", r"\.Sh ") or []
    display = block_after(section, r"\.Bd -literal", r"\.Ed$")
    if display is None:
        fail("%s has no literal display in its DESCRIPTION" % what)
    else:
        got = [re.sub(r"\\&$", "", line) for line in display
               if not line.startswith(".")]
        shown("%s's DESCRIPTION" % what, got, out.lines)
    example = block_after(lines, r"\$ tolva-hello \| sed -n l$", r"\.Ed$")
    if example is None:
        fail("%s has no example of 'tolva-hello | sed -n l'" % what)
    else:
        got = [line for line in example if not line.startswith((".", "$ "))]
        want = [m for line in out.lines for m in sed_l(line)]
        shown("%s's example of 'sed -n l'" % what, got, want)
    counts(what, " ".join(lines), r"([0-9]+) bytes in all", out)


def quoted_readme(readme, out):
    lines = read(readme).split("\n")
    got = block_after(lines, r"```$", r"```$")
    if got is None:
        fail("README.md has no block without a language to show the output in")
    else:
        shown("README.md", got, out.lines)
    counts("README.md", " ".join(lines), r"([0-9]+) bytes, ([0-9]+) on Windows",
           out)


def quoted_readme_txt(readme):
    """The first indented block of windows/README.txt, unindented."""
    got, inside = [], False
    for line in read(readme).replace("\r\n", "\n").split("\n"):
        if line.startswith("    "):
            got.append(line[4:])
            inside = True
        elif inside:
            break
    return got


def readme_txt_counts(txt, out):
    """Each "N bytes" of windows/README.txt: the program's CR LF lines, or
    what PowerShell 5.1's > makes of them where the sentence says UTF-16
    (two bytes a character, after a byte order mark)."""
    utf16 = 2 + 2 * out.crlf
    compared = 0
    # Its prose, paragraph by paragraph (an indented line is an example,
    # and ends one), then sentence by sentence.
    paragraphs = re.split(r"\n(?:\s*\n|    .*\n)+",
                          read(txt).replace("\r\n", "\n"))
    sentences = [s for p in paragraphs
                 for s in re.split(r"(?<=\.)\s+(?=[A-Z])", " ".join(p.split()))]
    for sentence in sentences:
        for n in re.findall(r"\b([0-9]+) bytes\b", sentence):
            want, kind = ((utf16, "as UTF-16 after a byte order mark")
                          if "UTF-16" in sentence else (out.crlf, "with CR LF"))
            compared += 1
            if int(n) != want:
                fail("windows/README.txt gives %s bytes where the output %s is %d: %s"
                     % (n, kind, want, sentence))
    if not compared:
        fail("windows/README.txt gives the output's size nowhere")


def news_form(news, contact):
    """NEWS as a Debian changelog: its first entry's header, version, date
    and signature, and every line as lintian takes it. What the entries say
    is free: each fact is checked where the documents state it."""
    text = read(news)
    for number, line in enumerate(text.split("\n"), 1):
        if line.startswith("  ") and len(line) > 80:
            fail("NEWS:%d is longer than 80 characters, which lintian "
                 "refuses: %s" % (number, line))
        if line != line.rstrip() or "\t" in line:
            fail("NEWS:%d has a tab or a trailing space: %r" % (number, line))
    entry = top_entry(news)
    m = re.match(r"tolva-hello \(([^)]*)\) [a-z-]+(?: [a-z-]+)*; "
                 r"urgency=(?:low|medium|high|emergency|critical)$", entry[0])
    if not m:
        fail("NEWS's first line is no Debian changelog header "
             "('tolva-hello (VERSION) stable; urgency=medium'): %r" % entry[0])
    top = m.group(1) if m else None
    parse = shutil.which("dpkg-parsechangelog")
    if parse:
        p = subprocess.Popen([parse, "-l", news, "-S", "Version"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        said, err = p.communicate()
        if p.returncode != 0 or err:
            fail("NEWS does not parse cleanly as a Debian changelog: %s"
                 % err.decode(errors="replace").strip())
        top = said.decode(errors="replace").strip()
    if top != version():
        fail("NEWS's first entry is %s, where project() in CMakeLists.txt "
             "gives %s: the two must agree" % (top or "no version", version()))
    body = entry[1:-1]
    if not any(line.startswith("  * ") for line in body):
        fail("NEWS's first entry has no '  * ' line of what changed")
    for line in body:
        if line and not line.startswith("  "):
            fail("NEWS's first entry has a line not indented by two spaces: %r"
                 % line)
    m = re.match(r" -- (.+?)  ([A-Z][a-z]{2}, [0-9]{1,2} [A-Z][a-z]{2} "
                 r"[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4})$", entry[-1])
    if not m:
        fail("NEWS's first entry does not end with ' -- NAME <MAIL>  DATE', "
             "the date as date -R writes it: %r" % entry[-1])
        return
    if m.group(1) != contact:
        fail("NEWS's first entry is signed by %s, not by the packages' "
             "contact %r (ABOUT)" % (m.group(1), contact))
    try:
        when = email.utils.parsedate_to_datetime(m.group(2))
    except (TypeError, ValueError):
        when = None
    if when is None or when.strftime("%a") != m.group(2)[:3]:
        fail("NEWS's first entry is dated %r, which is no date, or not on "
             "that day of the week" % m.group(2))


# The signals whose end a document gives as a status, and the statuses that
# may be for them: 128 plus a signal's number.
SIGNALS = ("SIGHUP", "SIGPIPE", "SIGXFSZ")


def said_statuses(text):
    """[(signal, status, on MIPS or not)] that TEXT gives, paragraph by
    paragraph (or item by item of a manual page's list): the statuses
    after signals' names are theirs in order, and one said to be "on MIPS"
    is that of the signal of the status before it."""
    found = []
    for paragraph in re.split(r"\n\s*\n|\n\.(?:Pp|It|Sh|Ss|Bl|El)\b", text):
        pending, last = [], None
        for m in re.finditer(r"\b(SIG[A-Z]+)\b|\b(1(?:29|[3-8][0-9]|9[0-2]))\b"
                             r"(\s+on\s+MIPS\b)?", paragraph):
            if m.group(1):
                if m.group(1) in SIGNALS:
                    pending.append(m.group(1))
                continue
            status, mips = int(m.group(2)), bool(m.group(3))
            if mips and last:
                found.append((last, status, True))
            elif pending:
                last = pending.pop(0)
                found.append((last, status, False))
            else:
                fail("cannot tell which signal the status %d is for: %s"
                     % (status, " ".join(paragraph.split())))
    return found


def statuses(machine, numbers, documents):
    """The statuses that DOCUMENTS give for the ends by SIGNALS, against
    128 plus the target's NUMBERS."""
    if machine not in ("mips", "linux"):
        usage()
    compared = 0
    for document in documents:
        said = said_statuses(read(document))
        if not said:
            fail("%s gives no status for the end by %s"
                 % (document, ", ".join(SIGNALS)))
        for name, status, mips in said:
            if mips != (machine == "mips"):
                continue
            compared += 1
            want = 128 + int(numbers[name])
            where = " on MIPS" if mips else ""
            if status != want:
                fail("%s gives %d%s for the end by %s, where the run cases "
                     "measure %d (128 + %s)" % (document, status, where, name,
                                               want, numbers[name]))
            else:
                print("%s: %s%s: %d" % (os.path.basename(document), name, where, status))
    if not compared:
        fail("no document gives a status for the end by a signal on %s" % machine)


def top_entry(news):
    entry = []
    for line in read(news).split("\n"):
        entry.append(line)
        if line.startswith(" -- "):
            return entry
    setup_error("NEWS's first entry has no ' -- ' line to end it")


def run(command, stdout, what):
    """COMMAND's status, and what it wrote on standard error."""
    try:
        p = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=stdout,
                           stderr=subprocess.PIPE)
    except OSError as e:
        setup_error("cannot run %s (%s): %s" % (command[0], what, e))
    return p.returncode, p.stderr.decode(errors="replace")


def rendered(command, what, env=None):
    """The page as COMMAND renders it, without the overstrikes of bold and
    underline; a fault where it fails or complains."""
    p = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text, err = p.communicate()
    if p.returncode != 0 or err:
        fail("%s could not render it cleanly: %s"
             % (what, err.decode(errors="replace")))
    return re.sub(r".\x08", "", text.decode(errors="replace"))


def main():
    if len(sys.argv) < 3:
        usage()
    kind, args = sys.argv[1], sys.argv[2:]
    harness.name = "docs." + kind
    tmp = tempfile.mkdtemp(prefix="tolva-hello-test.")
    try:
        check(kind, args, tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    finish()


def check(kind, args, tmp):
    if kind == "quoted" and len(args) == 2:
        source, out = args[0], Output(args[1])
        quoted_page(os.path.join(source, "doc", "tolva-hello.1.in"), out)
        quoted_readme(os.path.join(source, "README.md"), out)
        txt = os.path.join(source, "windows", "README.txt")
        shown("windows/README.txt", quoted_readme_txt(txt), out.lines)
        readme_txt_counts(txt, out)
    elif kind == "facts" and len(args) == 2:
        source, copyright = args
        line = "Copyright (c) " + copyright
        licence = read(os.path.join(source, "LICENSE")).split("\n")
        found = [l for l in licence if l.startswith("Copyright")]
        if found != [line]:
            fail("LICENSE's copyright line is %s, not ABOUT's %r"
                 % (found or "missing", line))
        v = version()
        doc = os.path.join(source, "doc")
        documents = [os.path.join(source, "README.md")] + sorted(
            os.path.join(doc, f) for f in os.listdir(doc)
            if f.endswith((".md", ".in")))
        named = [d for d in documents if v in read(d)]
        if named:
            fail("these name the version %s, which project() alone gives: %s"
                 % (v, " ".join(named)))
        windows_named(source)
    elif kind == "news" and len(args) == 2:
        news_form(os.path.join(args[0], "NEWS"), args[1])
    elif kind == "statuses" and len(args) >= 5:
        statuses(args[0], dict(zip(SIGNALS, args[1:4])), args[4:])
    elif kind == "manpage" and len(args) == 2:
        page, out = args[0], Output(args[1])
        mandoc = need("mandoc", "mandoc")
        p = subprocess.Popen([mandoc, "-T", "lint", "-W", "warning", page],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        lint = p.communicate()[0].decode(errors="replace")
        if p.returncode != 0 or lint:
            fail("mandoc -T lint -W warning:\n" + lint)
        text = rendered([mandoc, "-T", "ascii", page], "mandoc")
        for want in ["TOLVA-HELLO(1)", "EXIT STATUS",
                     "tolva-hello " + version()] + [
                         l.rstrip() for l in out.lines]:
            if want not in text:
                fail("the rendered page lacks %r" % want)
    elif kind == "man" and len(args) == 1:
        page = args[0]
        man = need("man", "man-db")
        env = dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat")
        # Not every man reads a file that it is given (-l is man-db's and
        # mandoc's): a page that any man renders tells.
        probe = os.path.join(tmp, "probe.1")
        with open(probe, "w") as f:
            f.write(".TH PROBE 1\n.SH NAME\nprobe \\- a page\n")
        if subprocess.call([man, "-l", probe], env=env,
                           stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL) != 0:
            skip("this man renders no file that it is given (man -l); "
                 "man-db's and mandoc's do", "man-db")
        text = rendered([man, "-l", page], "man -l", env)
        if "tolva-hello " + version() not in text:
            fail("the page that man renders lacks 'tolva-hello %s'" % version())
    elif kind == "readme" and len(args) == 1:
        readme_packages(args[0])
        preset_names(args[0])
    elif kind == "keys" and len(args) == 1:
        listed_keys(args[0], tmp)
    elif kind == "readme-txt" and len(args) >= 2:
        readme, command = args[0], args[1:]
        out_file = os.path.join(tmp, "out")
        with open(out_file, "wb") as out:
            status, err = run(command, out, "the program")
            if status != 0:
                setup_error("the program does not run (status %d): %s" % (status, err))
        with open(out_file, "rb") as f:
            written = f.read()
        with open(readme, "rb") as f:
            text = f.read()
        # Its first indented block, with its CR LF.
        got, inside = b"", False
        for line in text.splitlines(True):
            if line.startswith(b"    "):
                got += line[4:]
                inside = True
            elif inside:
                break
        if got != written:
            fail("README.txt shows other output than the program's:\n"
                 "  want: %r\n  got:  %r" % (written, got))
        # The statuses of its section "Exit status", a heading above a line
        # of dashes: 0, as above, and the program's to a read-only file.
        said, section, previous = [], None, ""
        for line in text.decode(errors="replace").replace("\r", "").split("\n"):
            if re.match(r"-+$", line):
                section = previous
            previous = line
            m = re.match(r"    ([0-9]+) ", line)
            if section == "Exit status" and m:
                said.append(int(m.group(1)))
        read_only = os.path.join(tmp, "read-only")
        open(read_only, "w").close()
        with open(read_only, "rb") as f:
            status = run(command, f, "the program")[0]
        if said != [0, status]:
            fail("README.txt gives the exit statuses as %s, not 0 and %d, "
                 "those of the program" % (said, status))
    else:
        usage()


def listed_keys(source, tmp):
    """The fingerprints of README.md and doc/releasing.md against the keys
    of KEYS, as gpg reads them (where KEYS holds a key)."""
    listed = {}
    for document in ("README.md", os.path.join("doc", "releasing.md")):
        text = read(os.path.join(source, document))
        listed[document] = sorted(set(re.findall(r"`([0-9A-F]{40})`", text)))
    keys = os.path.join(source, "KEYS")
    fingerprints = []
    if "-----BEGIN PGP PUBLIC KEY BLOCK-----" in read(keys):
        gpg = need("gpg", "gnupg")
        home = os.path.join(tmp, "gnupg")
        os.mkdir(home, 0o700)
        p = subprocess.Popen([gpg, "--homedir", home, "--batch", "--with-colons",
                              "--import-options", "show-only", "--import", keys],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=dict(os.environ, LC_ALL="C"))
        out, err = p.communicate()
        if p.returncode != 0:
            fail("gpg cannot read the keys of KEYS: %s" % err.decode(errors="replace").strip())
        primary = False
        for line in out.decode(errors="replace").split("\n"):
            fields = line.split(":")
            if fields[0] in ("pub", "sub"):
                primary = fields[0] == "pub"
            elif fields[0] == "fpr" and primary and len(fields) > 9:
                fingerprints.append(fields[9])
                primary = False
        fingerprints.sort()
    for document, found in sorted(listed.items()):
        if found != fingerprints:
            fail("%s lists the keys %s, but KEYS holds %s"
                 % (document, " ".join(found) or "none", " ".join(fingerprints) or "none"))
        said = "releases are not signed" in " ".join(read(os.path.join(source, document)).split())
        if said != (not fingerprints):
            fail("%s %s that releases are not signed, and KEYS holds %s"
                 % (document, "says" if said else "does not say",
                    "%d keys" % len(fingerprints) if fingerprints else "no key"))


def readme_packages(source):
    """README.md's package line against the native preset's packages, as
    the reader of the list of targets gives them."""
    readme = os.path.join(source, "README.md")
    text = read(readme)
    # The command and the lines that it goes on to, each after a backslash.
    m = re.search(r"^sudo apt-get install ((?:.*\\\n)*.*)", text, re.M)
    if not m:
        fail("README.md has no 'sudo apt-get install' line")
        return
    line = sorted(w for w in m.group(1).replace("\\", " ").split()
                  if not w.startswith("-"))
    debians = [n for phrase in re.findall(r"On Debian [0-9]+(?: or [0-9]+)*",
                                          text)
               for n in re.findall(r"[0-9]+", phrase)]
    if not debians:
        fail("README.md says on no Debian release what to install")
    reader = os.path.join(source, "tools", "targets.py")
    for debian in debians:
        command = [sys.executable, reader, "--debian", debian]
        p = subprocess.Popen(command + ["packages:native"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        said, err = p.communicate()
        if p.returncode != 0:
            setup_error("cannot read the native preset's packages on Debian "
                        "%s: %s" % (debian, err.decode(errors="replace")))
        packages = sorted(said.decode().split())
        if packages != line:
            fail("README.md's package line is not the native preset's "
                 "packages on Debian %s:\n  want: %s\n  got:  %s"
                 % (debian, " ".join(packages), " ".join(line)))


def targets_of(source, debian):
    """The list of targets as tools/targets.py, its one reader, reads it
    for Debian release DEBIAN ("" for none in particular)."""
    tools = os.path.join(source, "tools")
    if tools not in sys.path:
        sys.path.insert(0, tools)
    try:
        import targets
        return targets.Targets(source, debian)
    except Exception as e:  # the reader itself has its own test
        setup_error("cannot read the list of targets in %s: %s" % (tools, e))


def windows_named(source):
    """The Windows that README.md's rows of release files name, against
    doc/targets.md's "Built for Windows A to B"."""
    targets_md = " ".join(read(os.path.join(source, "doc", "targets.md")).split())
    m = re.search(r"Built for Windows ([A-Za-z0-9.]+) to ([A-Za-z0-9.]+)\b", targets_md)
    if not m:
        fail("doc/targets.md does not say \"Built for Windows A to B\"")
        return
    want = m.groups()
    rows = [line for line in read(os.path.join(source, "README.md")).split("\n")
            if line.startswith("|") and "Windows" in line]
    said = {"README.md's table of release files": [
        r for line in rows
        for r in re.findall(r"\b([A-Za-z0-9.]+) to ([A-Za-z0-9.]+)\b", line)]}
    for what, ranges in sorted(said.items()):
        if not ranges:
            fail("%s names no Windows as A to B" % what)
        for r in ranges:
            if r != want:
                fail("%s names Windows %s to %s, where doc/targets.md has it "
                     "built for Windows %s to %s" % ((what,) + r + want))


def named_presets(text):
    """The presets that TEXT names, as `NAME` (NAME-ARCH for every preset
    NAME-something)."""
    return set(re.findall(r"`([a-z0-9_]+(?:-(?:[a-z0-9_]+|ARCH))*)`", text))


def preset_names(source):
    """The presets that README.md's table of presets and doc/targets.md's
    list of the kinds of preset name, against the presets that have a
    workflow with a test, as the one reader of the list of targets reads
    them: each name is a preset, and each preset is named."""
    presets = targets_of(source, "").presets
    tested = sorted(
        w["name"] for w in presets.get("workflowPresets", [])
        if any(step.get("type") == "test" for step in w.get("steps", [])))
    if not tested:
        setup_error("CMakePresets.json has no workflow with a test")
    readme = read(os.path.join(source, "README.md"))
    table = re.search(r"^\| preset .*?\n((?:\|.*\n)+)", readme, re.M)
    if not table:
        fail("README.md has no table of presets (a column 'preset')")
        table_names = set()
    else:
        table_names = named_presets("\n".join(
            row.split("|")[1] for row in table.group(1).split("\n")
            if row.startswith("|")))
    commands = set(re.findall(r"--preset ([a-z0-9_-]+)", readme))
    targets_md = read(os.path.join(source, "doc", "targets.md"))
    kinds = re.search(r"The kinds of preset:\n\n((?:(?:- |  ).*\n)+)", targets_md)
    if not kinds:
        fail("doc/targets.md has no list after 'The kinds of preset:'")
        kind_names = set()
    else:
        kind_names = named_presets(kinds.group(1))
    # README's commands (`cmake --preset native`) count as naming a preset,
    # and may name other kinds (`cpack --preset deb`).
    for what, names, also in (("README.md's table of presets", table_names, commands),
                              ("doc/targets.md's kinds of preset", kind_names, set())):
        covered = set(p for p in tested if p in also)
        for name in sorted(names):
            if name.endswith("-ARCH"):
                found = [p for p in tested if p.startswith(name[:-len("ARCH")])]
            else:
                found = [p for p in tested if p == name]
            if not found:
                fail("%s names `%s`, which is no preset with a test workflow"
                     % (what, name))
            covered.update(found)
        missing = [p for p in tested if p not in covered]
        if missing:
            fail("%s names no %s, a preset with a test workflow"
                 % (what, ", ".join(missing)))


if __name__ == "__main__":
    main()
