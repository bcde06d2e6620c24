; The Windows installer (make windows; NSIS 3, Debian's nsis package):
; avl-demo.exe under Program Files, an "AVL tree" entry in the Start menu
; for every user, and an uninstaller that Settings > Apps lists. Silent
; with /S, as lab deployment tools run it.
;
;   makensis -DVERSION=1.0.0 -DDIST=folder -DOUTFILE=setup.exe [-DICON=avl-demo.ico] avl-demo.nsi
; where folder holds avl-demo.exe, LICENSE.txt and README.txt.
;
; It installs only into a folder that is empty, new, or its own earlier
; installation (the one the uninstall entry names): anything else is
; refused with a message, and with exit code 2 when silent, so that no
; file of the user's is ever replaced or, later, removed. The uninstaller
; removes only the files it installed, and leaves nothing behind in Temp.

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
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckFolderOnLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Leaves "" on the stack for a folder the program may go into: one that
; does not exist yet, is empty, or holds the installation that the
; uninstall entry names; otherwise the words that say why not.
Function FolderRefusal
  Push $0
  Push $1
  Push $2
  StrCpy $2 ""
  IfFileExists "$INSTDIR\*.*" 0 done
  ReadRegStr $0 HKLM "${KEY}" "InstallLocation"
  StrCmp $0 "" look
  StrCmp $0 $INSTDIR done  ; our own earlier installation: updated in place
look:
  FindFirst $0 $1 "$INSTDIR\*.*"
next:
  StrCmp $1 "" close
  StrCmp $1 "." skip
  StrCmp $1 ".." skip
  StrCpy $2 "$INSTDIR already holds files (such as $1). The AVL tree demonstration installs only into an empty or new folder, so that none of them is replaced or removed. Choose another folder."
  Goto close
skip:
  FindNext $0 $1
  Goto next
close:
  FindClose $0
done:
  Pop $1
  Pop $0
  Exch $2
FunctionEnd

Function CheckFolderOnLeave
  Call FolderRefusal
  Pop $0
  StrCmp $0 "" fine
  MessageBox MB_OK|MB_ICONSTOP "$0"
  Abort
fine:
FunctionEnd

; The Start menu entry is every user's, as a lab machine wants it. A silent
; install has no folder page: its folder (/D=) is checked here.
Function .onInit
  SetShellVarContext all
  IfSilent 0 fine
  Call FolderRefusal
  Pop $0
  StrCmp $0 "" fine
  SetErrorLevel 2
  Quit
fine:
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "AVL tree"
  ; The folder page checked it as it was left; checked again as files go in.
  Call FolderRefusal
  Pop $0
  StrCmp $0 "" fine
  MessageBox MB_OK|MB_ICONSTOP "$0" /SD IDOK
  SetErrorLevel 2
  Quit
fine:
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
  RMDir "$INSTDIR"  ; only if nothing else is left in it
  DeleteRegKey HKLM "${KEY}"
  IfSilent 0 +2
  Call un.RemoveTempCopy
SectionEnd

; The uninstaller runs as a copy of itself in a folder of its own in Temp,
; so that it can remove the one in the installation; a running program
; cannot remove its own file, so a hidden command does, once it has ended,
; with that folder (trying each second for a minute). Silent, it is
; started as the work ends; otherwise as the window closes.
Var cleaning
Function un.RemoveTempCopy
  StrCmp $cleaning "yes" done
  StrCmp $EXEDIR $INSTDIR done
  ; Only the Temp copy's own folder, $TEMP\~nsu*.tmp, never any other.
  StrLen $1 $TEMP
  StrCpy $0 $EXEDIR $1
  StrCmp $0 $TEMP 0 done
  StrCpy $0 $EXEDIR 5 $1
  StrCmp $0 "\~nsu" 0 done
  StrCpy $0 $EXEDIR "" -4
  StrCmp $0 ".tmp" 0 done
  StrCpy $cleaning "yes"
  SetOutPath $TEMP  ; the command's working folder, which it could not remove
  Exec '"$SYSDIR\cmd.exe" /D /Q /C "for /L %i in (1,1,60) do @(ping -n 2 127.0.0.1 >nul & del /f /q "$EXEPATH" 2>nul & rmdir "$EXEDIR" 2>nul & if not exist "$EXEDIR" exit)"'
done:
FunctionEnd

Function un.onGUIEnd
  Call un.RemoveTempCopy
FunctionEnd
