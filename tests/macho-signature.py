#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the code signature of a 64-bit Mach-O executable as macOS does
before it runs arm64 code: an LC_CODE_SIGNATURE whose code directory is ad
hoc (signed by no one, as a linker signs), with a SHA-256 of every page of
the file up to the signature, each matching the bytes that are there.

    macho-signature.py FILE

Exits 0 when it is so, 1 when it is not (saying why), and 2 when FILE
cannot be read as a 64-bit Mach-O file at all.
"""
import hashlib
import struct
import sys

MH_MAGIC_64 = 0xFEEDFACF
LC_CODE_SIGNATURE = 0x1D
CSMAGIC_EMBEDDED_SIGNATURE = 0xFADE0CC0
CSMAGIC_CODEDIRECTORY = 0xFADE0C02
CSSLOT_CODEDIRECTORY = 0
CS_ADHOC = 0x2
CS_HASHTYPE_SHA256 = 2


def fault(why):
    sys.stderr.write("macho-signature: %s\n" % why)
    sys.exit(1)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: macho-signature.py FILE\n")
        sys.exit(2)
    try:
        with open(sys.argv[1], "rb") as f:
            data = f.read()
        magic, _, _, _, ncmds, _, _, _ = struct.unpack_from("<8I", data, 0)
    except (OSError, struct.error) as e:
        sys.stderr.write("macho-signature: cannot read %s: %s\n" % (sys.argv[1], e))
        sys.exit(2)
    if magic != MH_MAGIC_64:
        sys.stderr.write("macho-signature: %s is not a 64-bit Mach-O file\n" % sys.argv[1])
        sys.exit(2)

    at, signature = 32, None
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<2I", data, at)
        if cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack_from("<2I", data, at + 8)
        at += size
    if signature is None:
        fault("no LC_CODE_SIGNATURE: macOS runs no unsigned arm64 code")
    offset, size = signature
    if offset + size > len(data):
        fault("the signature lies past the end of the file")

    # The superblob and its index, big-endian, as all of the signature is.
    magic, _, count = struct.unpack_from(">3I", data, offset)
    if magic != CSMAGIC_EMBEDDED_SIGNATURE:
        fault("the signature is not an embedded signature (magic %#x)" % magic)
    directory = None
    for i in range(count):
        kind, where = struct.unpack_from(">2I", data, offset + 12 + 8 * i)
        if kind == CSSLOT_CODEDIRECTORY:
            directory = offset + where
    if directory is None:
        fault("the signature has no code directory")
    (magic, _, _, flags, hash_offset, ident_offset, _, code_slots, code_limit,
     hash_size, hash_type, _, page_shift) = struct.unpack_from(">9I4B", data, directory)
    if magic != CSMAGIC_CODEDIRECTORY:
        fault("the code directory's magic is %#x" % magic)
    if not flags & CS_ADHOC:
        fault("the code directory is not ad hoc (flags %#x)" % flags)
    if hash_type != CS_HASHTYPE_SHA256 or hash_size != 32:
        fault("the pages are not hashed with SHA-256 (type %d, size %d)" % (hash_type, hash_size))
    if code_limit != offset:
        fault("the signature covers %d bytes, not the %d before it" % (code_limit, offset))
    page = 1 << page_shift
    if code_slots != (code_limit + page - 1) // page:
        fault("%d page hashes for %d bytes of %d-byte pages" % (code_slots, code_limit, page))
    for i in range(code_slots):
        want = data[directory + hash_offset + 32 * i:directory + hash_offset + 32 * (i + 1)]
        got = hashlib.sha256(data[i * page:min((i + 1) * page, code_limit)]).digest()
        if got != want:
            fault("page %d of %d does not match its hash: the file changed after it was signed"
                  % (i + 1, code_slots))
    ident = data[directory + ident_offset:data.index(b"\0", directory + ident_offset)]
    print("macho-signature: signed ad hoc as %s, %d pages of %d bytes, each as hashed"
          % (ident.decode("ascii", "replace"), code_slots, page))


if __name__ == "__main__":
    main()
