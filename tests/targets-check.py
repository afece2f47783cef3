#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that `tools/targets.py check` finds each fault of the target data
that it is there to find, naming the entry, in copies of CMakePresets.json,
cmake/ and README.md edited in a folder of their own:

    targets-check.py SOURCE

The copies as they are must pass; each edit of the table below must fail,
with a line that names the entry. Its examples come from the target data.
Exits 0 when all do, 1 when one does not, 99 when the copies cannot be made.
"""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # the suite leaves the source tree alone


def drop_workflow(presets, name):
    presets["workflowPresets"] = [w for w in presets["workflowPresets"] if w["name"] != name]


def drop_test(presets, name):
    presets["testPresets"] = [t for t in presets["testPresets"] if t["name"] != name]


def left_out(presets, name):
    there = presets["vendor"]["tolva-hello"]["debian"].setdefault("12", {})
    there.setdefault("left-out", {})[name] = "for a test"


def renamed(presets, package):
    there = presets["vendor"]["tolva-hello"]["debian"].setdefault("12", {})
    there.setdefault("packages", {})[package] = None


def package_preset(presets, configure):
    presets["packagePresets"].append({"name": "extra", "configurePreset": configure,
                                      "generators": ["TGZ"]})


def cases_of(source):
    """The table of edits: name, what is edited, the edit, and what the
    failure must name. The examples are targets that the published Debian
    release releases, as the target reader reads them: the first one and
    the last, and the first Linux archive."""
    tools = os.path.join(source, "tools")
    if tools not in sys.path:
        sys.path.insert(0, tools)
    import targets
    every = targets.Targets(source, "")
    published = every.project.get("published", "")
    rows = targets.Targets(source, published).release_rows() if published else []
    archived = [preset for preset, release, _ in rows if release.startswith("linux-")]
    archives = [release for _, release, _ in rows if release.startswith("linux-")]
    if not archives:
        raise ValueError("the release made on Debian %s has no Linux archive to "
                         "take the examples from" % (published or "(none published)"))
    first, last = rows[0][0], rows[-1][0]
    archive = "`tolva-hello-*-%s.tar.gz`" % archives[0]
    return [
        ("a released target without a workflow preset", "presets",
         lambda p: drop_workflow(p, first), first),
        ("a released target without a test preset", "presets",
         lambda p: drop_test(p, last), last),
        ("a left-out name that is no preset", "presets",
         lambda p: left_out(p, "static-sparc64"), "static-sparc64"),
        ("a left-out preset that says no why", "presets",
         lambda p: left_out_everywhere(p, first, ""), first),
        ("a renamed package that nothing needs", "presets",
         lambda p: renamed(p, "no-such-package"), "no-such-package"),
        ("a package preset of no configure preset", "presets",
         lambda p: package_preset(p, "no-such-preset"), "no-such-preset"),
        ("an unused toolchain file", "toolchain",
         "linux-sparc64.cmake", "linux-sparc64.cmake"),
        ("README's table without a released file", "readme",
         archive, archives[0]),
        ("README's row of a target left out everywhere", "presets",
         lambda p: left_out_everywhere(p, archived[0], "for a test"), archive.strip("`")),
    ]


def left_out_everywhere(presets, name, why):
    for preset in presets["configurePresets"]:
        if preset["name"] == name:
            preset.setdefault("vendor", {}).setdefault("tolva-hello", {})["left-out"] = why


def copy_of(source, folder):
    os.makedirs(folder)
    shutil.copy(os.path.join(source, "CMakePresets.json"), folder)
    shutil.copy(os.path.join(source, "README.md"), folder)
    shutil.copytree(os.path.join(source, "cmake"), os.path.join(folder, "cmake"))
    # The copies are for editing, even of a tree that is read-only (a
    # distcheck's).
    for top, folders, files in os.walk(folder):
        for name in [top] + [os.path.join(top, f) for f in files]:
            os.chmod(name, os.stat(name).st_mode | stat.S_IWUSR)


def check(source, folder):
    return subprocess.run(
        [sys.executable, os.path.join(source, "tools", "targets.py"), "--presets",
         os.path.join(folder, "CMakePresets.json"), "check", "--readme",
         os.path.join(folder, "README.md")],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)


def main(argv):
    if len(argv) != 2:
        print("usage: targets-check.py SOURCE", file=sys.stderr)
        return 99
    source = argv[1]
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        try:
            copy_of(source, os.path.join(tmp, "whole"))
        except OSError as e:
            print("targets-check: cannot copy the tree: %s" % e, file=sys.stderr)
            return 99
        try:
            cases = cases_of(source)
        except Exception as e:  # the reader itself is what `targets` tests
            print("targets-check: cannot read the targets in %s: %s" % (source, e),
                  file=sys.stderr)
            return 99
        result = check(source, os.path.join(tmp, "whole"))
        if result.returncode != 0:
            print("targets-check: the copies as they are fail: %s" % result.stderr, file=sys.stderr)
            failed = 1
        for number, (name, kind, edit, named) in enumerate(cases):
            folder = os.path.join(tmp, str(number))
            copy_of(source, folder)
            if kind == "presets":
                path = os.path.join(folder, "CMakePresets.json")
                with open(path, encoding="utf-8") as f:
                    presets = json.load(f)
                edit(presets)
                with open(path, "w", encoding="utf-8") as f:
                    json.dump(presets, f)
            elif kind == "toolchain":
                with open(os.path.join(folder, "cmake", "toolchains", edit), "w",
                          encoding="utf-8") as f:
                    f.write("set(CMAKE_SYSTEM_NAME Linux)\nset(CMAKE_SYSTEM_PROCESSOR sparc64)\n")
            else:
                path = os.path.join(folder, "README.md")
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                if edit not in text:
                    print("targets-check: README.md names no %s to take out" % edit,
                          file=sys.stderr)
                    return 99
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text.replace(edit, "`elsewhere`"))
            result = check(source, folder)
            lines = [line for line in result.stderr.splitlines() if named in line]
            if result.returncode != 1 or not lines:
                print("targets-check: %s: targets.py check exits %d, and says:\n%s"
                      % (name, result.returncode, result.stderr or "nothing"), file=sys.stderr)
                failed = 1
            else:
                print("targets-check: %s: %s" % (name, lines[0]))
    return failed


if __name__ == "__main__":
    sys.exit(main(sys.argv))
