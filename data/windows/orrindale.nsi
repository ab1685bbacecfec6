; The Windows installer, built with NSIS (Debian's nsis: makensis). It installs the program
; folder as the Debian package lays it out (the program, Samples, pointer images and skin), a
; Start-menu shortcut and an uninstaller listed in "Apps". /S installs or uninstalls silently.
; Uninstalling removes what was installed and leaves the user's settings in the registry alone.
;
;   makensis -DSTAGE=<staged program folder> -DFILES=<files.nsh> -DVERSION=1.0.0 \
;            -DNOTICES=<NOTICES.txt> -DOUTFILE=<orrindale-setup.exe> orrindale.nsi
; NOTICES is the program's licence with the notices of what it carries; it is shown on the
; licence page and installed in the program folder (it is one of the staged files).
; FILES lists the staged files as two macros, InstallFiles and UninstallFiles
; (scripts/windows-installer.sh writes it).

Unicode true
Target amd64-unicode
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!define PRODUCT "Orrindale"
!define COMPANY "Kestrelby"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "Software\${COMPANY}\${PRODUCT}" "InstallDir"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${COMPANY}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright 2026 Kestrelby, MPL-2.0"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; The installer runs elevated; the program started from its last page must not (settings would
; land in the wrong user's registry and Explorer could not drop files on it), so the desktop's
; own shell starts it, as the signed-in user.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Start Orrindale"
!define MUI_FINISHPAGE_RUN_FUNCTION StartAsTheUser
; The licence asks nothing of the user who only runs the program: the page informs, "Next" goes on.
!define MUI_LICENSEPAGE_TEXT_TOP "Orrindale is free software under the Mozilla Public License 2.0."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "This text stays in the program folder as NOTICES.txt."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${NOTICES}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!include "${FILES}"

Function StartAsTheUser
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\orrindale.exe"'
FunctionEnd

Section "${PRODUCT}"
    SetShellVarContext all
    !insertmacro InstallFiles
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\orrindale.exe" "" \
        "$INSTDIR\orrindale.exe" 0 SW_SHOWNORMAL "" "Converts Publisher documents into Excel workbooks"

    WriteRegStr HKLM "Software\${COMPANY}\${PRODUCT}" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$\"$INSTDIR\orrindale.exe$\",0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$\"$INSTDIR\uninstall.exe$\""
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" "$\"$INSTDIR\uninstall.exe$\" /S"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    ; Only what was installed: files the user put into the folder stay, and so does the folder.
    !insertmacro UninstallFiles
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "Software\${COMPANY}\${PRODUCT}"
    DeleteRegKey /ifempty HKLM "Software\${COMPANY}"
    ; The user's settings (HKCU\Software\VB and VBA Program Settings\Kestrelby) are kept.
SectionEnd
