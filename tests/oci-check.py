#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks one platform's image in an OCI layout as the project makes it:

    oci-check.py LAYOUT REF PLATFORM VERSION PATH=FILE...

REF names the image in the layout's index (org.opencontainers.image.ref.name),
PLATFORM is OS/ARCH[/VARIANT]. Its one layer must hold exactly the PATHs,
each byte for byte its FILE and owned by 0:0: /tolva-hello, the static
program, with mode 755, and the notices beside it with mode 644. The image
must be that platform's, with the program as its entrypoint, no command and
no environment, run as 65534:65534, and the project's OCI labels at VERSION
and MIT. Every blob has the digest and the size that point to it, and the
config names the layer by its tar's digest (its diff_id). Prints what is wrong, one line each, and exits 1 then; 2 when the
layout, or a FILE to compare it with, cannot be read at all.
"""
import gzip
import hashlib
import io
import json
import os
import sys
import tarfile



def cannot(what):
    """The layout, or what to compare it with, cannot be read: status 2."""
    print("oci-check: " + what, file=sys.stderr)
    sys.exit(2)


if len(sys.argv) < 6:
    cannot("usage: oci-check.py LAYOUT REF PLATFORM VERSION PATH=FILE...")
layout, ref, platform, version = sys.argv[1:5]
files = dict(arg.split("=", 1) for arg in sys.argv[5:])
if "/tolva-hello" not in files:
    cannot("no /tolva-hello among the files to compare with")
for path, file in files.items():
    if not os.path.isfile(file):
        cannot("no %s to compare %s with" % (file, path))
wrong = []


def blob(descriptor):
    """The blob that DESCRIPTOR points to, which must have its digest and
    its size: a runtime that pulls it checks both."""
    digest = descriptor["digest"]
    algo, _, hexdigest = digest.partition(":")
    with open(os.path.join(layout, "blobs", algo, hexdigest), "rb") as f:
        data = f.read()
    if hashlib.new(algo, data).hexdigest() != hexdigest:
        wrong.append("blob %s does not have its digest" % digest)
    if descriptor.get("size") != len(data):
        wrong.append("blob %s is %d bytes, not the %r of its descriptor"
                     % (digest, len(data), descriptor.get("size")))
    return data


try:
    with open(os.path.join(layout, "index.json")) as f:
        index = json.load(f)
    entry = [m for m in index["manifests"]
             if m.get("annotations", {}).get("org.opencontainers.image.ref.name") == ref]
    if len(entry) != 1:
        cannot("no one image named %s in %s" % (ref, layout))
    manifest = json.loads(blob(entry[0]))
    if manifest.get("mediaType") == "application/vnd.oci.image.index.v1+json":
        cannot("%s is a list of images, not one platform's" % ref)
    config = json.loads(blob(manifest["config"]))
except (OSError, KeyError, ValueError) as e:
    cannot("cannot read the layout %s: %s" % (layout, e))

parts = platform.split("/")
want = {"os": parts[0], "architecture": parts[1]}
if len(parts) > 2:
    want["variant"] = parts[2]
got = {k: config.get(k) for k in ("os", "architecture", "variant") if config.get(k)}
if got != want:
    wrong.append("the platform is %s, not %s" % (got, want))

run = config.get("config", {})
if run.get("Entrypoint") != ["/tolva-hello"]:
    wrong.append("the entrypoint is %r, not /tolva-hello" % run.get("Entrypoint"))
if run.get("Cmd"):
    wrong.append("it has a command: %r" % run.get("Cmd"))
if run.get("Env"):
    wrong.append("it has an environment: %r" % run.get("Env"))
if run.get("User") != "65534:65534":
    wrong.append("it runs as %r, not 65534:65534" % run.get("User"))
labels = run.get("Labels") or {}
# The description is the project's short one, which ABOUT gives once.
with open(os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "ABOUT"),
          encoding="utf-8") as about:
    summary = [l[len("Summary: "):].rstrip("\r\n") for l in about if l.startswith("Summary: ")]
for key, value in (("title", "tolva-hello"), ("version", version), ("licenses", "MIT"),
                   ("description", summary[0] if summary else "ABOUT's Summary")):
    if labels.get("org.opencontainers.image." + key) != value:
        wrong.append("its %s label is %r, not %r" % (key, labels.get("org.opencontainers.image." + key), value))
for key in ("revision", "created"):
    if not labels.get("org.opencontainers.image." + key):
        wrong.append("it has no %s label" % key)
if labels.get("org.opencontainers.image.created") != config.get("created"):
    wrong.append("its created label is not the image's time")
others = sorted(k for k in labels if not k.startswith("org.opencontainers.image."))
if others:
    wrong.append("it has labels of other kinds: %s" % others)

layers = manifest.get("layers", [])
if len(layers) != 1:
    wrong.append("it has %d layers, not one" % len(layers))
else:
    data = blob(layers[0])
    if layers[0]["mediaType"].endswith("+gzip"):
        data = gzip.decompress(data)
    # The config names the layer by the digest of its tar, as containerd
    # checks it when it unpacks the layer (podman does not).
    rootfs = config.get("rootfs") or {}
    diff_id = "sha256:" + hashlib.sha256(data).hexdigest()
    if rootfs.get("type") != "layers" or rootfs.get("diff_ids") != [diff_id]:
        wrong.append("its config gives the layer as %r, not %s"
                     % (rootfs.get("diff_ids"), diff_id))
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        members = {"/" + os.path.normpath(m.name).lstrip("/"): m
                   for m in tar.getmembers() if os.path.normpath(m.name) not in (".", "/")}
        if sorted(members) != sorted(files):
            wrong.append("its layer holds %s, not %s" % (sorted(members), sorted(files)))
        for path in sorted(set(members) & set(files)):
            m = members[path]
            mode = 0o755 if path == "/tolva-hello" else 0o644
            if (m.uid, m.gid, m.mode & 0o7777) != (0, 0, mode) or not m.isfile():
                wrong.append("%s is %d:%d mode %o, not 0:0 %o" % (path, m.uid, m.gid, m.mode, mode))
                continue
            with open(files[path], "rb") as f:
                if tar.extractfile(m).read() != f.read():
                    wrong.append("%s is not, byte for byte, %s" % (path, files[path]))

for line in wrong:
    print("oci-check: %s: %s" % (platform, line), file=sys.stderr)
if not wrong:
    print("oci-check: %s: %s, %d bytes in its layer" % (platform, ref, layers[0]["size"]))
sys.exit(1 if wrong else 0)
