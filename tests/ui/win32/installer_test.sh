#!/usr/bin/env bash
# Installs orrindale-setup.exe silently into the Wine prefix, checks the program folder, the
# Start-menu shortcut and the "Apps" entry, starts the installed program (which, with no Office,
# shows the two availability advices and ends, or opens with the program's own servers), converts
# the samples with the installed pub2xls.exe when it is there, then uninstalls silently: the program's files,
# shortcut and entry go, the user's settings stay.
#   installer_test.sh <orrindale-setup.exe> <installed_program_check.exe>
set -euo pipefail
setup="$1"
check="$2"
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
if [ ! -f "$setup" ]; then
    echo "no installer at $setup: build it with scripts/windows-installer.sh" >&2
    exit 77
fi
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
winpath='C:\OrrindaleTest'  # /D= takes no quotes, so no blank
folder="$WINEPREFIX/drive_c/OrrindaleTest"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Orrindale'
settings_key='HKCU\Software\VB and VBA Program Settings\Kestrelby\Orrindale'
rm -rf "$folder"
wine reg delete "$settings_key" /f >/dev/null 2>&1 || true

wine "$setup" /S "/D=$winpath"
for f in orrindale.exe uninstall.exe NOTICES.txt HAND-M.CUR drag.ico x/o.cjs; do
    [ -f "$folder/$f" ] || fail "$f was not installed"
done
samples=$(find "$folder/Samples" -name '*.pub' | wc -l)
[ "$samples" -ge 3 ] || fail "only $samples sample documents installed"
shortcut=$(find "$WINEPREFIX/drive_c" -name 'Orrindale.lnk' -path '*Start Menu*' | head -n 1)
[ -n "$shortcut" ] || fail "no Start-menu shortcut"
wine reg query "$uninstall_key" /v DisplayName | grep -q Orrindale || fail "no Apps entry"
wine reg query "$uninstall_key" /v QuietUninstallString | grep -q '/S' ||
    fail "no quiet uninstall command"

output=$(wine "$check" "$winpath\\orrindale.exe" | tr -d '\r') || fail "the program ended badly: $output"
echo "$output"
if [ -f "$folder/orrindale-pubreader.exe" ]; then
    # No Office in the prefix: the program's own servers stand in, so the window opens without
    # any advice.
    grep -q "^window: " <<<"$output" || fail "the window did not open"
    if grep -q "not installed\|could not be created" <<<"$output"; then
        fail "advice shown although the program's own servers are there"
    fi
else
    grep -q "Publisher is not installed on this computer" <<<"$output" || fail "no Publisher advice"
    grep -q "Error 842001. A normal instance of Excel could not be created." <<<"$output" ||
        fail "no Excel advice"
fi
grep -q "exit code: 0" <<<"$output" || fail "the program did not end normally"
if [ -f "$folder/pub2xls.exe" ]; then
    # The installed command-line converter converts the installed samples on its own.
    converted="$WINEPREFIX/drive_c/OrrindaleConverted"
    rm -rf "$converted"
    wine "$folder/pub2xls.exe" --workbook-per-document --out 'C:\OrrindaleConverted' \
        "$winpath\Samples" 2>&1 | tr -d '\r' || fail "the installed pub2xls.exe failed"
    workbooks=$(find "$converted" -name '*.xls' | wc -l)
    [ "$workbooks" -eq "$samples" ] || fail "pub2xls.exe made $workbooks workbooks of $samples samples"
    rm -rf "$converted"
fi
# The first start recorded the installed samples in the user's settings.
wine reg query "$settings_key" /v Snapshot >/dev/null || fail "the first start stored no Snapshot"
wine reg add "$settings_key" /v "Output Folder" /d 'C:\Results\' /f >/dev/null

wine "$folder/uninstall.exe" /S
# The uninstaller runs from a copy of itself and returns at once: wait for it to finish.
for _ in $(seq 1 120); do
    [ -e "$folder" ] || break
    sleep 0.5
done
[ ! -e "$folder" ] || fail "the program folder is still there: $(find "$folder")"
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
if wine reg query "$uninstall_key" >/dev/null 2>&1; then fail "the Apps entry is still there"; fi
wine reg query "$settings_key" /v "Output Folder" | grep -q 'Results' || fail "settings were removed"
wine reg delete "$settings_key" /f >/dev/null 2>&1 || true
echo "installer: installed, started, ended and uninstalled"
