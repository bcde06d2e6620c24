; The Windows installer (make windows; NSIS 3, Debian's nsis package):
; avl-demo.exe under Program Files, an "AVL tree" entry in the Start menu
; for every user, and an uninstaller that Settings > Apps lists. Silent
; with /S, as lab deployment tools run it.
;
;   makensis -DVERSION=1.0.0 -DDIST=folder -DOUTFILE=setup.exe [-DICON=avl-demo.ico] avl-demo.nsi
; where folder holds avl-demo.exe, LICENSE.txt and README.txt.

; A 64-bit installer for the 64-bit program: it also runs where Windows
; has no 32-bit layer (and under a wine without one).
Target amd64-unicode
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
!include "MUI2.nsh"

!define APP "AVL tree"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\avl-demo"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\AVL tree demonstration"
InstallDirRegKey HKLM "${KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "AVL tree demonstration"
VIAddVersionKey "FileDescription" "AVL tree demonstration setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "MIT licence"

!insertmacro MUI_PAGE_LICENSE "${DIST}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The Start menu entry is every user's, as a lab machine wants it.
Function .onInit
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "AVL tree"
  SetOutPath "$INSTDIR"
  File "${DIST}\avl-demo.exe"
  File "${DIST}\LICENSE.txt"
  File "${DIST}\README.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\avl-demo.exe" "" "$INSTDIR\avl-demo.exe" 0 \
      SW_SHOWNORMAL "" "Watch a balanced search tree being built"
  WriteRegStr HKLM "${KEY}" "DisplayName" "AVL tree demonstration"
  WriteRegStr HKLM "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${KEY}" "Publisher" "The AVL tree demonstration authors"
  WriteRegStr HKLM "${KEY}" "DisplayIcon" "$INSTDIR\avl-demo.exe"
  WriteRegStr HKLM "${KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\${APP}.lnk"
  Delete "$INSTDIR\avl-demo.exe"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${KEY}"
SectionEnd
