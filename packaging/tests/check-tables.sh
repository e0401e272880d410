#!/bin/bash
# Reads a package back with msiinfo: every deliverable is a file of its own component
# with the flavour's word size, installed below the flavour's Program Files folder, and
# the Registry table holds exactly the control library's registry entries; each file
# row carries the version of the file's version resource.
# usage: check-tables.sh <package.msi> x86|x64 <registry.wxi> <file version> <deliverable file>...
set -euo pipefail
msi=$1 arch=$2 wxi=$3 version=$4
shift 4
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
table() { msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4; }

if [ "$arch" = x64 ]; then program_files=ProgramFiles64Folder platform=win64 template=x64
else program_files=ProgramFilesFolder platform=win32 template=Intel; fi
table Directory | grep -q "^INSTALLDIR	$program_files	SchoolNative$" || fail "INSTALLDIR is not SchoolNative below $program_files"
msiinfo suminfo "$msi" | grep -q "^Template: $template;" || fail "summary platform is not $template: $(msiinfo suminfo "$msi" | grep Template)"

for file in "$@"; do
    name=$(basename "$file")
    row=$(table File | awk -F'\t' -v n="$name" '$3 == n')
    [ -n "$row" ] || { fail "no file $name"; continue; }
    component=$(cut -f2 <<<"$row")
    [ "$(cut -f4 <<<"$row")" = "$(stat -c %s "$file")" ] || fail "$name: size differs from the build's"
    [ "$(cut -f5,6 <<<"$row")" = "$version	1033" ] || fail "$name: version and language are '$(cut -f5,6 <<<"$row")', not $version and 1033"
    attributes=$(table Component | awk -F'\t' -v c="$component" '$1 == c {print $4}')
    if [ "$arch" = x64 ]; then [ $((attributes & 256)) = 256 ] || fail "$name: component is not 64-bit"
    else [ $((attributes & 256)) = 0 ] || fail "$name: component is 64-bit"; fi
done

# Registry rows: root, key, name, value as the build tool wrote them.
expected=$(sed -n 's/.*Key="\([^"]*\)"\( Name="\([^"]*\)"\)\? Value="\([^"]*\)".*/0\t\1\t\3\t\4/p' "$wxi" |
           sed 's/&amp;/\&/g; s/&quot;/"/g; s/&lt;/</g; s/&gt;/>/g' | sort)
actual=$(table Registry | cut -f2-5 | sort)
diff <(echo "$expected") <(echo "$actual") || fail "Registry table differs from the build tool's entries"
[ "$(echo "$actual" | wc -l)" -gt 100 ] || fail "too few registry rows"
grep -q "TypeLib\\\\{8B6D3F46-F337-4E96-B60F-5780A5CCFC5B}\\\\35.0\\\\0\\\\$platform	" <<<"$actual" || fail "type library is not registered for $platform"
if grep -q "Simulation_file" <<<"$actual"; then :; else fail "registry entries do not name the installed library"; fi

echo "package tables ($arch): $failures failure(s)"
[ "$failures" = 0 ]
