#!/bin/bash
# The x64 package in fresh Wine prefixes, the way a school's IT person uses it:
#   install silently; every class is created by its program identifier; the registry
#   holds what regsvr32 writes (paths aside); a newer package replaces the older one and
#   the older one then refuses to install; removal leaves no file and no key of ours, and
#   changes nothing else.
# usage: install-test.sh <package.msi> <product.wxs> <version> <package_probe.exe> <Simulation.dll>
# Runs inside scripts/with-wine (WINE, WINESERVER, WINE_RUN_DIR, WINE_TEMPLATE_PREFIX).
set -euo pipefail
msi=$(realpath "$1") wxs=$(realpath "$2") version=$3 probe=$(realpath "$4") dll=$(realpath "$5")
work=$WINE_RUN_DIR/package-test
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
winpath() { echo "Z:${1//\//\\}"; }
folder='C:\Program Files\SchoolNative'

# The newer package: the same sources with the patch number raised.
newer_version=${version%.*}.$(( ${version##*.} + 1 ))
(cd "$(dirname "$wxs")/.." &&
    wixl -a x64 -D Version="$newer_version" -I "$(dirname "$wxs")" -o "$work/newer.msi" "$wxs" 2>"$work/wixl.log" &&
    msibuild "$work/newer.msi" -q "UPDATE File SET Version = '$newer_version.0', Language = '1033'") ||
    { cat "$work/wixl.log"; exit 1; }

use_fresh_prefix() {  # name
    [ -n "${WINEPREFIX:-}" ] && "$WINESERVER" -k 2>/dev/null || true
    export WINEPREFIX=$work/$1
    cp -a "$WINE_TEMPLATE_PREFIX" "$WINEPREFIX"
    rm -f "$WINEPREFIX/.ready"
    "$WINESERVER" -p </dev/null >/dev/null 2>&1
    "$WINE" wineboot </dev/null >/dev/null 2>&1
}
export_registry() {  # file: the machine-wide registry as text, for before/after comparison
    "$WINE" regedit /E "$(winpath "$1.raw")" 'HKEY_LOCAL_MACHINE\Software' >/dev/null 2>&1
    iconv -f UTF-16LE -t UTF-8 "$1.raw" | tr -d '\r' >"$1"
}
installed_products() {  # how many installed products carry our name
    "$WINE" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /v DisplayName 2>/dev/null |
        tr -d '\r' | grep -c "School platform native components" || true
}
installed_version() {
    "$WINE" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s /v DisplayVersion 2>/dev/null |
        tr -d '\r' | awk '/DisplayVersion/ {print $3}' | sort -u | tr '\n' ' '
}

# --- reference: regsvr32 of the same library at the same place, in a prefix of its own --
use_fresh_prefix regsvr32
mkdir -p "$WINEPREFIX/drive_c/Program Files/SchoolNative"
cp "$dll" "$WINEPREFIX/drive_c/Program Files/SchoolNative/Simulation.dll"
"$WINE" regsvr32 /s "$folder\\Simulation.dll" || fail "regsvr32"
"$WINE" "$probe" dump "$(winpath "$work/regsvr32.txt")" || fail "dump after regsvr32"

# --- the package ------------------------------------------------------------------------
use_fresh_prefix package
export_registry "$work/before.reg"
"$WINE" msiexec /i "$(winpath "$msi")" /qn || fail "msiexec /i exited with $?"
[ -f "$WINEPREFIX/drive_c/Program Files/SchoolNative/Simulation.dll" ] || fail "no Simulation.dll in Program Files"
"$WINE" "$probe" create || fail "a class could not be created by its program identifier"
"$WINE" "$probe" dump "$(winpath "$work/package.txt")" || fail "dump after install"
if ! diff -u "$work/regsvr32.txt" "$work/package.txt"; then fail "package registry differs from regsvr32's"; fi
[ "$(wc -l <"$work/package.txt")" -gt 100 ] || fail "too few registry entries: $(wc -l <"$work/package.txt")"

"$WINE" msiexec /i "$(winpath "$work/newer.msi")" /qn || fail "upgrade exited with $?"
[ "$(installed_products)" = 1 ] || fail "installed copies after upgrade: $(installed_products)"
[ "$(installed_version)" = "$newer_version " ] || fail "installed version after upgrade: $(installed_version)"
"$WINE" "$probe" create || fail "a class could not be created after the upgrade"
if "$WINE" msiexec /i "$(winpath "$msi")" /qn; then fail "the older package installed over the newer one"; fi
[ "$(installed_version)" = "$newer_version " ] || fail "installed version after the refused downgrade: $(installed_version)"
"$WINE" "$probe" dump "$(winpath "$work/upgraded.txt")"
diff -u "$work/package.txt" "$work/upgraded.txt" || fail "registry after upgrade differs"

"$WINE" msiexec /x "$(winpath "$work/newer.msi")" /qn || fail "msiexec /x exited with $?"
[ ! -e "$WINEPREFIX/drive_c/Program Files/SchoolNative" ] || fail "files left: $(ls -R "$WINEPREFIX/drive_c/Program Files/SchoolNative")"
"$WINE" "$probe" dump "$(winpath "$work/removed.txt")"
[ ! -s "$work/removed.txt" ] || { cat "$work/removed.txt"; fail "registry entries left after removal"; }
[ "$(installed_products)" = 0 ] || fail "still listed as installed"
export_registry "$work/after.reg"
# What the Installer keeps of its own (its cache of packages and its bookkeeping) is not ours.
strip_installer() {
    awk '/^\[/ { skip = ($0 ~ /^\[HKEY_LOCAL_MACHINE\\Software\\(Microsoft\\Windows\\CurrentVersion\\Installer|Classes\\Installer)/) }
         !skip && NF' "$1"
}
if ! diff <(strip_installer "$work/before.reg") <(strip_installer "$work/after.reg") >"$work/changes.diff"; then
    head -40 "$work/changes.diff"
    fail "removal left the machine's registry changed"
fi
"$WINESERVER" -k 2>/dev/null || true

echo "package test: $failures failure(s)"
[ "$failures" = 0 ]
