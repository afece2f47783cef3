#!/bin/sh
# SPDX-License-Identifier: MIT
#
# Reads the resources back from a built Windows program, decompiled by
# windres, and checks what Explorer's Properties dialog, installers and
# Windows itself find there: the version information and the manifest.
# The Windows that the program is built for is one and the same in its
# header, read by objdump, in its manifest, and in the documents that say
# so.
#
#   resources.sh WINDRES OBJDUMP FILE VERSION DESCRIPTION COPYRIGHT DOCUMENT...
#
# VERSION and DESCRIPTION are the project's own, as CMake's project() has
# them, and COPYRIGHT its copyright line, as ABOUT gives it. Each DOCUMENT has one paragraph that begins "Built for Windows
# FIRST to LAST", the same words in all.
#
# The exit statuses are the harness's (tests/harness.sh).
set -u
name=resources
here=$(dirname "$0")
. "$here/harness.sh"

if [ $# -lt 7 ]; then
    usage "resources.sh WINDRES OBJDUMP FILE VERSION DESCRIPTION COPYRIGHT DOCUMENT..."
fi
windres=$1 objdump=$2 file=$3 version=$4 description=$5 copyright=$6
shift 6

if ! rc=$("$windres" -J coff -O rc -i "$file" 2>&1); then
    if printf '%s\n' "$rc" | grep -q 'no resource section'; then
        fail "$file carries no resources at all"
        finish
    fi
    setup_error "$windres could not read $file: $rc"
fi

# has LINE WHAT: the decompiled script must hold LINE, spaces aside.
has() {
    printf '%s\n' "$squeezed" | grep -Fqx -- "$1" || fail "$2: no '$1'"
}
squeezed=$(printf '%s\n' "$rc" | sed -E 's/^[[:space:]]+//; s/[[:space:]]+$//')

# The fixed part: four numbers, the missing ones 0.
IFS=. read -r major minor patch tweak <<EOT
$version
EOT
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
VALUE "LegalCopyright", "Copyright (c) $copyright. MIT License."|LegalCopyright does not give the licence
VALUE "OriginalFilename", "tolva-hello.exe"|OriginalFilename is not tolva-hello.exe
VALUE "Translation", 0x409, 1200|the translation is not U.S. English, Unicode
1 24 /* RT_MANIFEST */|no application manifest of ID 1
EOT

# The project is no company.
! printf '%s\n' "$rc" | grep -q 'VALUE "CompanyName"' || fail "it states a CompanyName"

# The manifest, unquoted from the script's strings: it runs as its caller,
# and changes nothing else.
manifest=$(printf '%s\n' "$rc" | sed -n '/^1 24 /,/^END/p' |
    sed -n 's/^[[:space:]]*"\(.*\)\\n"$/\1/p' | sed 's/""/"/g')
# Windows refuses to start a program whose manifest is not well-formed XML
# ("side-by-side configuration is incorrect"), where Wine runs it all the
# same; and it reads each setting only in its place and namespace.
if ! xml=$(printf '%s\n' "$manifest" | "${PYTHON3:-python3}" -c 'import sys
import xml.etree.ElementTree as ET
try:
    root = ET.fromstring(sys.stdin.buffer.read())
except ET.ParseError as e:
    sys.exit("the manifest is not well-formed XML: %s" % e)
v1, v3 = "{urn:schemas-microsoft-com:asm.v1}", "{urn:schemas-microsoft-com:asm.v3}"
compat = "{urn:schemas-microsoft-com:compatibility.v1}"
if root.tag != v1 + "assembly" or root.get("manifestVersion") != "1.0":
    sys.exit("the manifest is no asm.v1 assembly of manifestVersion 1.0")
level = "/".join(v3 + n for n in ("trustInfo", "security", "requestedPrivileges",
                                   "requestedExecutionLevel"))
if len(root.findall(level)) != 1:
    sys.exit("the manifest has not one requestedExecutionLevel in trustInfo (asm.v3)")
if not root.findall(compat + "compatibility/" + compat + "application/" + compat + "supportedOS"):
    sys.exit("the manifest names no supportedOS in compatibility/application")' 2>&1); then
    case $xml in
        the\ manifest*) fail "$xml" ;;
        *) setup_error "${PYTHON3:-python3} cannot read the manifest: $xml" ;;
    esac
fi
printf '%s\n' "$manifest" |
    grep -Fq '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' || fail "the manifest does not run it asInvoker, uiAccess false"
for setting in activeCodePage dpiAware dpiAwareness longPathAware; do
    ! printf '%s\n' "$manifest" | grep -q "$setting" ||
        fail "the manifest changes how the program runs ($setting)"
done

# The versions of Windows, oldest first: as a PE header numbers them, as a
# manifest's supportedOS names them (none before Vista), and as the
# documents call them.
windows() {
    #   header  supportedOS Id                         name
    win 4.0     -                                      'NT 4.0'
    win 5.0     -                                      2000
    win 5.1     -                                      XP
    win 5.2     -                                      'XP x64'
    win 6.0     e2011457-1546-43c5-a5fe-008deee3d3f0   Vista
    win 6.1     35138b9a-5d96-4fbd-8e2d-a2440225f93a   7
    win 6.2     4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38   8
    win 6.3     1f676c76-80e1-4239-95bb-83d0f6d0da78   8.1
    win 10.0    8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a   '10 and 11'
}
# The header's oldest Windows, for the system and for the console
# subsystem alike, is where the manifest's list begins, and it goes on to
# the newest; the documents name the two ends.
header=$("$objdump" -p "$file") || setup_error "$objdump cannot read $file"
version_of() {
    awk -v major="Major$1" -v minor="Minor$1" '$1 == major { a = $2 } $1 == minor { b = $2 }
        END { if (a != "") print a "." b }' <<EOT
$header
EOT
}
floor=$(version_of OSystemVersion) subsystem=$(version_of SubsystemVersion)
[ -n "$floor" ] || setup_error "$objdump shows no OS version in the header of $file"
[ "$floor" = "$subsystem" ] ||
    fail "the header asks for Windows $floor, and for its console $subsystem"
first='' first_id='' last='' listed='' want_ids=''
win() {
    if [ "$1" = "$floor" ]; then
        first=$3 first_id=$2 listed=yes
    fi
    if [ -n "$listed" ] && [ "$2" != - ]; then
        want_ids="$want_ids$2 "
    fi
    last=${3##* }
}
windows
[ -n "$first" ] || setup_error "resources.sh knows no Windows $floor: give it a row in its table"
[ "$first_id" != - ] ||
    fail "the header asks for Windows $first ($floor), older than any that a manifest names"
ids=$(printf '%s\n' "$manifest" | tr '<' '\n' |
    sed -n 's/^supportedOS Id="{\([0-9a-f-]*\)}"\/>.*/\1/p' | tr '\n' ' ')
[ "$ids" = "$want_ids" ] ||
    fail "the manifest lists '$ids', not every Windows from $first (header $floor) on: '$want_ids'"
statement='' statement_of=''
for document in "$@"; do
    [ -f "$document" ] || setup_error "no document $document"
    said=$(tr -d '\r' <"$document" | awk -v RS= '/(^|[[:space:]])Built for Windows / {
        sub(/^(.*[[:space:]])?Built for Windows /, "Built for Windows ")
        gsub(/[[:space:]]+/, " ")
        print }')
    if [ "$(printf '%s\n' "$said" | grep -c .)" -ne 1 ]; then
        fail "${document##*/} has not one paragraph that says \"Built for Windows ...\""
        continue
    fi
    case $said in
        "Built for Windows $first to $last"[:.,\ ]*) ;;
        *) fail "${document##*/} says '$(printf '%s\n' "$said" | cut -c 1-40)...', not \"Built for Windows $first to $last\", as the header and the manifest do" ;;
    esac
    if [ -z "$statement" ]; then
        statement=$said statement_of=${document##*/}
    elif [ "$said" != "$statement" ]; then
        fail "${document##*/} says other words on Windows than $statement_of:"
        printf '  %s\n  %s\n' "$statement" "$said" >&2
    fi
done

[ "$failed" -eq 0 ] && printf '%s\n' "$rc" | sed -n '/VERSIONINFO/,/^END/p'
finish
