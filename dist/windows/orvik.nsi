; The Windows installer of ОРВИК-01 (NSIS 3). Made by scripts/windows-deploy.sh:
;   makensis -INPUTCHARSET UTF8 -DVERSION=... -DSOURCE=<deployed folder>
;            -DICON=<orvik.ico> -DOUTFILE=<setup.exe> orvik.nsi
; Installs for the operator who runs it (no administrator rights): the
; program with its manual (doc\ beside orvik.exe, where F1 finds it) into
; %LOCALAPPDATA%\Programs\ОРВИК-01, a Start-menu entry, an uninstaller, and
; the working folder Documents\ОРВИК-01, which the Start-menu entry makes the
; program's current folder (the program keeps its working files in its
; current folder). A second component, chosen unless unticked, copies the
; LVTK driver lvtkdriver.exe into the working folder, where "считать архивы
; ЛВТК" starts it. /S installs silently, with both components.
Unicode true
; A 64-bit installer for a 64-bit program (and a 64-bit-only wine runs it).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define PRODUCT "ОРВИК-01"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\orvik"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"

; What the uninstaller leaves behind, on its confirmation page and in its log.
!define LEFT_BEHIND "Остаются: рабочая папка $DOCUMENTS\${PRODUCT} (записи и рабочие файлы), журнал считываний $APPDATA\OrvikPortativUSB\history и настройки программы (реестр HKCU\Software\orvik\orvik). Удалите их сами, если они не нужны."
UninstallText "Программа ${PRODUCT} будет удалена из $INSTDIR. ${LEFT_BEHIND}"

Section "ОРВИК-01" SecProgram
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${SOURCE}/*.*"
  File "${ICON}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The working folder; the Start-menu entry starts the program in it.
  CreateDirectory "$DOCUMENTS\${PRODUCT}"
  SetOutPath "$DOCUMENTS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\orvik.exe" "" "$INSTDIR\orvik.ico" 0
  SetOutPath "$INSTDIR"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvik.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The LVTK driver in the working folder, where the program starts it. A
; driver already there (one the technician put) is kept.
Section "Программа-драйвер ЛВТК в рабочей папке" SecDriver
  SetShellVarContext current
  CreateDirectory "$DOCUMENTS\${PRODUCT}"
  IfFileExists "$DOCUMENTS\${PRODUCT}\lvtkdriver.exe" driver_kept
  CopyFiles /SILENT "$INSTDIR\lvtkdriver.exe" "$DOCUMENTS\${PRODUCT}"
  Goto driver_done
driver_kept:
  DetailPrint "В рабочей папке уже есть lvtkdriver.exe: он оставлен как был."
driver_done:
SectionEnd

; The working folder, the history and the settings stay: they are the
; operator's, and the uninstaller says so.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DetailPrint "${LEFT_BEHIND}"
SectionEnd
