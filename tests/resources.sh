#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
#
# Reads the resources back from a built Windows program, decompiled by
# windres, and checks what Explorer's Properties dialog, installers and
# Windows itself find there: the version information and the manifest.
#
#   resources.sh WINDRES FILE VERSION DESCRIPTION
#
# VERSION and DESCRIPTION are the project's own, as CMake's project() has
# them.
#
# The exit statuses are the harness's (tests/harness.sh).
set -u
name=resources
. "$(dirname "$0")/harness.sh"

if [ $# -ne 4 ]; then
    usage "resources.sh WINDRES FILE VERSION DESCRIPTION"
fi
windres=$1 file=$2 version=$3 description=$4

if ! rc=$("$windres" -J coff -O rc -i "$file" 2>&1); then
    if grep -q 'no resource section' <<<"$rc"; then
        fail "$file carries no resources at all"
        finish
    fi
    setup_error "$windres could not read $file: $rc"
fi

# has LINE WHAT: the decompiled script must hold LINE, spaces aside.
has() {
    grep -Fqx -- "$1" <<<"$squeezed" || fail "$2: no '$1'"
}
squeezed=$(sed -E 's/^[[:space:]]+//; s/[[:space:]]+$//' <<<"$rc")

# The fixed part: four numbers, the missing ones 0.
IFS=. read -r major minor patch tweak <<<"$version"
fixed="$major, ${minor:-0}, ${patch:-0}, ${tweak:-0}"

# One row a line the script must hold, and what it means.
while IFS='|' read -r line what; do
    has "$line" "$what"
done <<EOT
1 VERSIONINFO|no version information of ID 1
FILEVERSION $fixed|the file version is not the project's $version
PRODUCTVERSION $fixed|the product version is not the project's $version
FILEOS 0x40004|FILEOS is not VOS_NT_WINDOWS32
FILETYPE 0x1|FILETYPE is not VFT_APP
BLOCK "040904B0"|no string table in U.S. English, Unicode
VALUE "FileDescription", "$description"|FileDescription is not the project's
VALUE "FileVersion", "$version"|FileVersion is not $version
VALUE "ProductVersion", "$version"|ProductVersion is not $version
VALUE "ProductName", "tolva-hello"|ProductName is not tolva-hello
VALUE "InternalName", "tolva-hello"|InternalName is not tolva-hello
VALUE "LegalCopyright", "Copyright (c) 2026 The tolva-hello authors. MIT License."|LegalCopyright does not give the licence
VALUE "OriginalFilename", "tolva-hello.exe"|OriginalFilename is not tolva-hello.exe
VALUE "Translation", 0x409, 1200|the translation is not U.S. English, Unicode
1 24 /* RT_MANIFEST */|no application manifest of ID 1
EOT

# The project is no company.
! grep -q 'VALUE "CompanyName"' <<<"$rc" || fail "it states a CompanyName"

# The manifest, unquoted from the script's strings: it runs as its caller,
# declares the versions of Windows it supports, and changes nothing else.
manifest=$(sed -n '/^1 24 /,/^END/p' <<<"$rc" |
    sed -n 's/^[[:space:]]*"\(.*\)\\n"$/\1/p' | sed 's/""/"/g')
grep -Fq '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' \
    <<<"$manifest" || fail "the manifest does not run it asInvoker, uiAccess false"
for os in \
    'e2011457-1546-43c5-a5fe-008deee3d3f0 Vista' \
    '35138b9a-5d96-4fbd-8e2d-a2440225f93a 7' \
    '4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 8' \
    '1f676c76-80e1-4239-95bb-83d0f6d0da78 8.1' \
    '8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a 10 and 11'; do
    grep -Fq "<supportedOS Id=\"{${os%% *}}\"/>" <<<"$manifest" ||
        fail "the manifest does not list Windows ${os#* } as supported"
done
for setting in activeCodePage dpiAware dpiAwareness longPathAware; do
    ! grep -q "$setting" <<<"$manifest" ||
        fail "the manifest changes how the program runs ($setting)"
done

[ "$failed" -eq 0 ] && printf '%s\n' "$rc" | sed -n '/VERSIONINFO/,/^END/p'
finish
