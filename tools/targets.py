#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The list of targets, read once.

The list of targets is CMakePresets.json; this reads what its presets say of
themselves under "vendor": {"tolva-hello": {...}}, which CMake leaves to the
project:

  "debian"    the Debian packages that the preset's build needs, beside
              those of the presets it inherits from
  "test"      the Debian packages that its suite needs besides
  "release"   what of its build goes into the release: linux-ARCH (the
              static program's archive) or wasi (the module); the packages
              of the package presets go in too
  "platform"  the OCI platform of its static program, in the image
  "npm"       the toolchains from the npm registry that its build needs
              (cmake/toolchains/npm-toolchain.cmake fetches and checks them)
  "left-out"  why it is left out on every Debian release, as "left-out"
              below leaves it out on one: out of CI and the release, with
              its workflow kept for whoever runs it; a preset that inherits
              from it is left out with it

and what the file says for the project as a whole, under the same key:

  "release-tools"  the commands that the release runs, and the Debian
                   package of each
  "npm"            each npm toolchain's package, its exact version and the
                   integrity (SHA-512) that the registry publishes
  "debian"         what differs on one Debian release, by its number:
                   "packages" renames a package (to one name, a list of
                   names, or null where that release has none), and
                   "left-out" names the presets that cannot be built there,
                   and why; a preset that inherits from one is left out
                   with it
  "published"      the Debian release that the published release is made on

The Debian release is the one that /etc/os-release names, or the one that
--debian N names. Run, it prints, one a line:

  targets.py workflows        every workflow preset's name
  targets.py debian           every package that any needs
  targets.py release          PRESET RELEASE [PLATFORM]
  targets.py unreleased       PRESET RELEASE: WHY
  targets.py left-out         PRESET: WHY
  targets.py npm              every npm toolchain that any needs
  targets.py packages:PRESET  the packages that the preset needs to build
                              and to test
  targets.py lacking:PRESET   the packages that the preset needs to build
                              and to test that this Debian release has none
                              of (those that "packages" maps to null)
  targets.py published        the Debian release of the published release
  targets.py files            the names of the release's files, with * for
                              the version (the packages' names are cpack's)

leaving out the presets that this Debian release cannot build, and those
left out on every release, with a line on standard error for each. A
preset whose build would go into the release,
but one of whose packages this Debian release lacks, is unreleased here.

  targets.py check [--readme FILE]

checks the file itself, naming each entry at fault: every released target
has its configure, build, test and workflow presets; every package preset
names a configure preset; every "left-out" entry and every renamed package
names a preset or a package that the file has; every toolchain file in
cmake/toolchains/ is used by a preset; and the table of release files in
README.md (the one beside the file, or FILE) names the files of the release
made on the published Debian release, no more, with a "none yet" row for
each target that it does not release.

Imported (the release imports it), Targets(root, debian) gives the same.
Python 3.9 and its standard library alone: it runs on Debian 11.
"""

import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def this_debian():
    """This machine's Debian release, as a number ("12"), or ""."""
    try:
        with open("/etc/os-release", encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return ""
    os_id = re.search(r'^ID="?debian"?$', text, re.M)
    version = re.search(r'^VERSION_ID=.*?"?([0-9]+)"?$', text, re.M)
    if os_id and version:
        return version.group(1)
    return ""


def as_list(value):
    if value is None:
        return []
    if isinstance(value, list):
        return list(value)
    return [value]


def unique(items):
    seen = set()
    kept = []
    for item in items:
        if item not in seen:
            seen.add(item)
            kept.append(item)
    return kept


class TargetsError(Exception):
    pass


class Targets:
    def __init__(self, root=ROOT, debian=None, presets_file=None):
        self.root = root
        path = presets_file or os.path.join(root, "CMakePresets.json")
        with open(path, encoding="utf-8") as f:
            self.presets = json.load(f)
        self.debian = this_debian() if debian is None else debian
        self.project = self.presets.get("vendor", {}).get("tolva-hello", {})
        here = self.project.get("debian", {}).get(self.debian) if self.debian else None
        self.here = here if isinstance(here, dict) else {}
        self.configure = {}
        self.order = []
        for preset in self.presets.get("configurePresets", []):
            self.configure[preset["name"]] = preset
            self.order.append(preset["name"])

    # One preset's own fields.
    def preset(self, name):
        if name not in self.configure:
            raise TargetsError("targets: no configure preset '%s'" % name)
        return self.configure[name]

    def own(self, name, key):
        vendor = self.preset(name).get("vendor", {}).get("tolva-hello", {})
        return vendor.get(key)

    def parents(self, name):
        return as_list(self.preset(name).get("inherits"))

    def renamed(self, packages):
        """PACKAGES as this Debian release names them."""
        renames = self.here.get("packages", {})
        named = []
        for package in packages:
            if package in renames:
                named.extend(as_list(renames[package]))
            else:
                named.append(package)
        return named

    def packages_of(self, name, kind):
        """The Debian packages of KIND (debian, test, npm) that the preset
        needs, with those of every preset that it inherits from."""
        packages = as_list(self.own(name, kind))
        for parent in self.parents(name):
            packages.extend(self.packages_of(parent, kind))
        return unique(self.renamed(packages))

    def lacking_here(self, name):
        renames = self.here.get("packages", {})
        lacking = [p for p in as_list(self.own(name, "debian"))
                   if p in renames and renames[p] is None]
        for parent in self.parents(name):
            lacking.extend(self.lacking_here(parent))
        return lacking

    def lacking(self, name):
        """The packages that the preset needs, to build and to test, that
        this Debian release has none of."""
        renames = self.here.get("packages", {})
        wanted = []

        def gather(preset):
            for key in ("debian", "test"):
                wanted.extend(as_list(self.own(preset, key)))
            for parent in self.parents(preset):
                gather(parent)
        gather(name)
        return unique(p for p in wanted if p in renames and renames[p] is None)

    def left_out_why(self, name):
        """Why the preset is left out here: its own "left-out", this Debian
        release's, or those of a preset that it inherits from; or ""."""
        why = self.own(name, "left-out") or self.here.get("left-out", {}).get(name)
        if not why:
            for parent in self.parents(name):
                why = self.left_out_why(parent)
                if why:
                    break
        return why or ""

    def buildable(self):
        return [n for n in self.order if not self.left_out_why(n)]

    def left_out(self):
        return ["%s: %s" % (n, self.left_out_why(n)) for n in self.order
                if self.left_out_why(n)]

    def released(self):
        """(rows, unreleased): "PRESET RELEASE [PLATFORM]" for each preset
        whose build goes into the release, where this Debian release can
        build it with all its packages; "PRESET RELEASE: WHY" for each that
        it cannot."""
        rows, unreleased = [], []
        for name in self.buildable():
            release = self.own(name, "release")
            if not release:
                continue
            lacking = self.lacking_here(name)
            if lacking:
                unreleased.append("%s %s: Debian %s has no %s"
                                  % (name, release, self.debian, ", ".join(lacking)))
                continue
            platform = self.own(name, "platform") or ""
            rows.append(" ".join(x for x in (name, release, platform) if x))
        return rows, unreleased

    def release_rows(self):
        """[(preset, release, platform or None)] of what is released."""
        rows = []
        for row in self.released()[0]:
            fields = row.split(" ")
            rows.append((fields[0], fields[1], fields[2] if len(fields) > 2 else None))
        return rows

    def release_tools(self):
        """{command: [packages]} of the commands that the release runs, by
        the commands' names."""
        tools = self.project.get("release-tools", {})
        return {c: self.renamed(as_list(tools[c])) for c in sorted(tools)}

    def package_presets(self):
        """[(package preset, its configure preset)]."""
        return [(p["name"], p["configurePreset"])
                for p in self.presets.get("packagePresets", [])]

    def workflows(self):
        names = set(self.buildable())
        return [w["name"] for w in self.presets.get("workflowPresets", [])
                if w["steps"][0]["name"] in names]

    def debian_packages(self):
        lines = []
        for name in self.buildable():
            lines.extend(self.packages_of(name, "debian"))
            lines.extend(self.packages_of(name, "test"))
        for packages in self.release_tools().values():
            lines.extend(packages)
        return unique(lines)

    def npm(self):
        toolchains = []
        for name in self.buildable():
            toolchains.extend(self.packages_of(name, "npm"))
        return unique(toolchains)

    def files(self):
        """The release's files, named with * for the version; the packages
        as cpack names them are left to cpack."""
        names = []
        image = False
        for _, release, platform in self.release_rows():
            if release == "wasi":
                names += ["tolva-hello-*-wasi.wasm", "tolva-hello-*-wasi.mjs"]
            else:
                names.append("tolva-hello-*-%s.tar.gz" % release)
            image = image or bool(platform)
        if image:
            names.append("tolva-hello-*-oci.tar")
        return sorted(names)


# The checks of the file itself.

def toolchain_files(root):
    """The toolchain files in cmake/toolchains/, and the pieces that they
    include, with what each of them includes of the others."""
    folder = os.path.join(root, "cmake", "toolchains")
    found = {}
    for entry in sorted(os.listdir(folder)):
        if not entry.endswith(".cmake"):
            continue
        with open(os.path.join(folder, entry), encoding="utf-8") as f:
            text = f.read()
        found[entry] = re.findall(
            r"include\(\$\{CMAKE_CURRENT_LIST_DIR\}/([^)/]+\.cmake)\)", text)
    return found


def readme_problems(targets, readme):
    """README.md's table of release files against the release that the
    published Debian release makes, each fault naming the row's line."""
    problems = []
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    pattern = r"`(tolva-hello-\*-(?:linux-[a-z0-9_]+\.tar\.gz|wasi\.wasm|wasi\.mjs|oci\.tar))`"
    rows = {}
    for number, line in enumerate(text.split("\n"), 1):
        for name in re.findall(pattern, line):
            rows.setdefault(name, (number, line))
    want = targets.files()
    for name in want:
        if name not in rows:
            problems.append("%s: its table of release files lacks %s, which the release "
                            "made on Debian %s has" % (readme, name, targets.debian))
    for name in sorted(rows):
        if name not in want:
            number, line = rows[name]
            problems.append("%s:%d: this row of its table of release files names %s, which "
                            "the release made on Debian %s lacks: %s"
                            % (readme, number, name, targets.debian, line.strip()))
    for row in targets.released()[1]:
        preset = row.split(" ")[0]
        if "none yet: build the `%s` preset" % preset not in text:
            problems.append('%s: its table has no "none yet" row for %s, which Debian %s '
                            "does not release" % (readme, preset, targets.debian))
    return problems


def check(root=ROOT, presets_file=None, readme=None):
    """Every fault of the file, each naming its entry; README is the
    README.md beside it unless named."""
    readme = readme or os.path.join(root, "README.md")
    targets = Targets(root, "", presets_file)
    presets = targets.presets
    problems = []
    kinds = {}
    for kind in ("buildPresets", "testPresets", "workflowPresets", "packagePresets"):
        kinds[kind] = {p["name"]: p for p in presets.get(kind, [])}
    for name in targets.order:
        release = targets.own(name, "release")
        if not release:
            continue
        where = "configurePresets: %s (released as %s)" % (name, release)
        if targets.preset(name).get("hidden"):
            problems.append("%s is hidden, and a released target must build" % where)
        for kind in ("buildPresets", "testPresets"):
            found = kinds[kind].get(name)
            if not found:
                problems.append("%s has no preset of the same name in %s" % (where, kind))
            elif found.get("configurePreset") != name:
                problems.append("%s: %s %s configures %s"
                                % (where, kind, name, found.get("configurePreset")))
        workflow = kinds["workflowPresets"].get(name)
        if not workflow:
            problems.append("%s has no workflow preset, so CI would never test it" % where)
        else:
            steps = [(s.get("type"), s.get("name")) for s in workflow.get("steps", [])]
            want = [("configure", name), ("build", name), ("test", name)]
            if steps != want:
                problems.append("%s: its workflow preset's steps are %s, not configure, "
                                "build and test of %s" % (where, steps, name))
    for name in targets.order:
        why = targets.own(name, "left-out")
        if why is not None and not (isinstance(why, str) and why.strip()):
            problems.append('configurePresets: %s: its "left-out" says no why: %r' % (name, why))
    for name, preset in targets.configure.items():
        for parent in as_list(preset.get("inherits")):
            if parent not in targets.configure:
                problems.append("configurePresets: %s inherits from %s, which is no "
                                "configure preset" % (name, parent))
    for kind in ("buildPresets", "testPresets", "packagePresets"):
        for name, preset in kinds[kind].items():
            configure = preset.get("configurePreset")
            if configure is not None and configure not in targets.configure:
                problems.append("%s: %s names the configure preset %s, which is none"
                                % (kind, name, configure))
    # Every package that any preset or the release names, under any name.
    named = set()
    for name in targets.order:
        for key in ("debian", "test"):
            named.update(as_list(targets.own(name, key)))
    for packages in targets.project.get("release-tools", {}).values():
        named.update(as_list(packages))
    for debian, there in sorted(targets.project.get("debian", {}).items()):
        for name in there.get("left-out", {}):
            if name not in targets.configure:
                problems.append('vendor: debian %s: "left-out" names %s, which is no '
                                "configure preset" % (debian, name))
        for package in there.get("packages", {}):
            if package not in named:
                problems.append('vendor: debian %s: "packages" renames %s, which no preset '
                                "and no release tool needs" % (debian, package))
    toolchains = targets.project.get("npm", {})
    for name in targets.order:
        for toolchain in as_list(targets.own(name, "npm")):
            if toolchain not in toolchains:
                problems.append('configurePresets: %s needs the npm toolchain %s, which '
                                '"npm" does not pin' % (name, toolchain))
    published = targets.project.get("published")
    if not published:
        problems.append('vendor: no "published" Debian release')
    # The toolchain files: each used by a preset, or by one that a preset
    # uses.
    files = toolchain_files(root)
    used = set()
    pending = []
    for name, preset in targets.configure.items():
        toolchain = preset.get("toolchainFile")
        if toolchain is None:
            continue
        m = re.match(r"^\$\{sourceDir\}/cmake/toolchains/([^/]+\.cmake)$", toolchain)
        if not m or m.group(1) not in files:
            problems.append("configurePresets: %s names the toolchain file %s, which is "
                            "not one in cmake/toolchains/" % (name, toolchain))
            continue
        pending.append(m.group(1))
    while pending:
        entry = pending.pop()
        if entry in used:
            continue
        used.add(entry)
        pending.extend(i for i in files.get(entry, []) if i in files)
    for entry in sorted(files):
        if entry not in used:
            problems.append("cmake/toolchains/%s: a toolchain file that no preset uses" % entry)
    if published:
        problems.extend(readme_problems(Targets(root, published, presets_file), readme))
    return problems


def main(argv):
    args = argv[1:]
    debian = None
    presets_file = None
    readme = None
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option in ("--debian", "--presets", "--readme") and args:
            value = args.pop(0)
            if option == "--debian":
                debian = value
            elif option == "--presets":
                presets_file = value
            else:
                readme = value
        else:
            args = []
            break
    usage = ("usage: targets.py [--debian N] [--presets FILE] "
             "workflows|debian|npm|release|unreleased|left-out|packages:PRESET|lacking:PRESET|"
             "published|files|check [--readme FILE]")
    if len(args) != 1 and not (args and args[0] == "check"):
        print(usage, file=sys.stderr)
        return 2
    what = args[0]
    # A copy of the file elsewhere is read with the tree beside it.
    root = os.path.dirname(os.path.abspath(presets_file)) if presets_file else ROOT
    if what == "check":
        rest = args[1:]
        if rest[:1] == ["--readme"] and len(rest) == 2:
            readme = rest[1]
        elif rest:
            print(usage, file=sys.stderr)
            return 2
        problems = check(root, presets_file, readme)
        for problem in problems:
            print("targets: " + problem, file=sys.stderr)
        if problems:
            return 1
        print("targets: %s is whole" % (presets_file or "CMakePresets.json"))
        return 0
    try:
        targets = Targets(root, debian, presets_file)
        left_out = targets.left_out()
        # What cannot be built here is said once, on standard error.
        if left_out and what != "left-out":
            print("Presets left out on Debian %s:\n  %s"
                  % (targets.debian, "\n  ".join(left_out)), file=sys.stderr)
        if what == "workflows":
            lines = targets.workflows()
        elif what == "debian":
            lines = targets.debian_packages()
        elif what == "npm":
            lines = targets.npm()
        elif what == "release":
            lines = targets.released()[0]
        elif what == "unreleased":
            lines = targets.released()[1]
        elif what.startswith("packages:") and len(what) > len("packages:"):
            name = what[len("packages:"):]
            lines = unique(targets.packages_of(name, "debian")
                           + targets.packages_of(name, "test"))
        elif what.startswith("lacking:") and len(what) > len("lacking:"):
            name = what[len("lacking:"):]
            lines = targets.lacking(name)
        elif what == "published":
            lines = as_list(targets.project.get("published"))
        elif what == "left-out":
            lines = left_out
        elif what == "files":
            lines = targets.files()
        else:
            print(usage, file=sys.stderr)
            return 2
    except TargetsError as e:
        print(e, file=sys.stderr)
        return 1
    if lines:
        sys.stdout.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
