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
; As the programs' own version information names it (CMakeLists.txt).
!define PUBLISHER "Разработчики orvik"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\orvik"

!include FileFunc.nsh
!include LogicLib.nsh
!include nsDialogs.nsh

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
; The uninstaller's question is a page of its own: the built-in one has
; room for two lines of text, and what stays behind takes more.
UninstPage custom un.ConfirmPage "" ": Подтверждение"
UninstPage instfiles

LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"

; The installer's own version information, as Explorer shows it.
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileDescription" "Установка программы ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "LegalCopyright" "© 2026–2027 разработчики orvik; GNU GPL версии 3 или более поздней"

; The components page: what each part is.
ComponentText "Выберите, что установить, и нажмите кнопку «Далее»." "" \
  "Драйвер ЛВТК (lvtkdriver.exe) нужен кнопке «считать архивы ЛВТК» в сервисном режиме."

; What the uninstaller leaves behind, on its confirmation page, a line each,
; and in its log.
!define STAYS_1 "Остаются:"
!define STAYS_2 "– рабочая папка $DOCUMENTS\${PRODUCT} (записи и рабочие файлы);"
!define STAYS_3 "– журнал считываний $APPDATA\OrvikPortativUSB\history;"
!define STAYS_4 "– настройки программы (реестр HKCU\Software\orvik\orvik)."
!define STAYS_5 "Удалите их сами, если они не нужны. Нажмите «Удалить», чтобы удалить программу."
!define LEFT_BEHIND "Остаются: рабочая папка $DOCUMENTS\${PRODUCT} (записи и рабочие файлы), журнал считываний $APPDATA\OrvikPortativUSB\history и настройки программы (реестр HKCU\Software\orvik\orvik). Удалите их сами, если они не нужны."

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
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\orvik.ico"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; The size "Apps" shows: the program folder, in KiB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; The LVTK driver in the working folder, where the program starts it. A
; driver already there (one the technician put) is kept.
Section "Драйвер ЛВТК в рабочую папку" SecDriver
  SetShellVarContext current
  CreateDirectory "$DOCUMENTS\${PRODUCT}"
  IfFileExists "$DOCUMENTS\${PRODUCT}\lvtkdriver.exe" driver_kept
  CopyFiles /SILENT "$INSTDIR\lvtkdriver.exe" "$DOCUMENTS\${PRODUCT}"
  Goto driver_done
driver_kept:
  DetailPrint "В рабочей папке уже есть lvtkdriver.exe: он оставлен как был."
driver_done:
SectionEnd

; The question before the uninstall: the folder that goes, and one line for
; each thing that stays.
Function un.ConfirmPage
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 20u "Программа ${PRODUCT} будет удалена из папки $INSTDIR."
  Pop $0
  ${NSD_CreateLabel} 0 24u 100% 100u "${STAYS_1}$\r$\n${STAYS_2}$\r$\n${STAYS_3}$\r$\n${STAYS_4}$\r$\n$\r$\n${STAYS_5}"
  Pop $0
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:Удалить"
  nsDialogs::Show
FunctionEnd

; The working folder, the history and the settings stay: they are the
; operator's, and the uninstaller says so.
Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  RMDir /r "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DetailPrint "${LEFT_BEHIND}"
SectionEnd
