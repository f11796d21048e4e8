; The kit's setup program: places Startiva, Sensat, Panoryx, Confyr and Tallyr in the kit folder
; below Program Files, creates the kit's registry key, a Start-menu shortcut and the uninstaller.
; makensis -INPUTCHARSET UTF8 -DKIT_BIN=<folder of the deliverables> -DKIT_VERSION=<x.y>
;          -DKIT_OUTFILE=<setup.exe> [-DKIT_X64] kit.nsi
; Silent: Setup.exe /S, "<kit folder>\Uninstall.exe" /S.

!ifndef KIT_BIN | KIT_VERSION | KIT_OUTFILE
  !error "KIT_BIN, KIT_VERSION and KIT_OUTFILE must be defined"
!endif

!ifdef KIT_X64
; The 64-bit kit's setup is a 64-bit program itself: 64-bit Windows needs nothing else to run it.
Target amd64-unicode
!else
; ANSI, as the setup programs of the era: it also runs on the Windows 95 family.
Unicode false
!endif
SetCompressor /SOLID lzma

!define KIT_NAME "TALIQ Nodra V7K8"
!define KIT_PUBLISHER "Taliq"
; Startiva and Panoryx look the kit folder up below Program Files under exactly this name, so
; the folder is fixed: no directory page, and /D= is not honoured.
!define KIT_FOLDER "TALIQ\TALIQ Nodra V7K8"
!define KIT_KEY "Software\Taliq\NodraV7K8"
!define KIT_UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TALIQ Nodra V7K8"
!define KIT_MENU_FOLDER "TALIQ Nodra V7K8"

Name "${KIT_NAME}"
OutFile "${KIT_OUTFILE}"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${KIT_VERSION}.0.0"
VIAddVersionKey /LANG=0 "ProductName" "${KIT_NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${KIT_PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${KIT_NAME} setup"
VIAddVersionKey /LANG=0 "FileVersion" "${KIT_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${KIT_VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${KIT_PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_TEXT "$(KitFinishText)"
!define MUI_FINISHPAGE_RUN "$INSTDIR\Startiva.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The kit's eight languages. The setup takes the user's language when it is one of them (a
; regional variant such as Brazilian Portuguese takes its primary language), else the first.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "Portuguese"
!insertmacro MUI_LANGUAGE "Dutch"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "Polish"
!insertmacro MUI_LANGUAGE "Italian"

LangString KitShortcutComment ${LANG_ENGLISH} "Find the modem and open its configuration page"
LangString KitShortcutComment ${LANG_FRENCH} "Trouver le modem et ouvrir sa page de configuration"
LangString KitShortcutComment ${LANG_SPANISH} "Buscar el módem y abrir su página de configuración"
LangString KitShortcutComment ${LANG_PORTUGUESE} "Encontrar o modem e abrir a sua página de configuração"
LangString KitShortcutComment ${LANG_DUTCH} "Het modem zoeken en de configuratiepagina openen"
LangString KitShortcutComment ${LANG_GERMAN} "Das Modem finden und seine Konfigurationsseite öffnen"
LangString KitShortcutComment ${LANG_POLISH} "Znajdź modem i otwórz jego stronę konfiguracji"
LangString KitShortcutComment ${LANG_ITALIAN} "Trovare il modem e aprirne la pagina di configurazione"

LangString KitLibrariesNote ${LANG_ENGLISH} "Confyr.dll and Tallyr.dll, the libraries for your provider's connection program, are in $INSTDIR."
LangString KitLibrariesNote ${LANG_FRENCH} "Confyr.dll et Tallyr.dll, les bibliothèques du programme de connexion de votre fournisseur, sont dans $INSTDIR."
LangString KitLibrariesNote ${LANG_SPANISH} "Confyr.dll y Tallyr.dll, las bibliotecas del programa de conexión de su proveedor, están en $INSTDIR."
LangString KitLibrariesNote ${LANG_PORTUGUESE} "Confyr.dll e Tallyr.dll, as bibliotecas do programa de ligação do seu fornecedor, estão em $INSTDIR."
LangString KitLibrariesNote ${LANG_DUTCH} "Confyr.dll en Tallyr.dll, de bibliotheken voor het verbindingsprogramma van uw provider, staan in $INSTDIR."
LangString KitLibrariesNote ${LANG_GERMAN} "Confyr.dll und Tallyr.dll, die Bibliotheken für das Verbindungsprogramm Ihres Anbieters, liegen in $INSTDIR."
LangString KitLibrariesNote ${LANG_POLISH} "Confyr.dll i Tallyr.dll, biblioteki programu połączenia Twojego dostawcy, znajdują się w $INSTDIR."
LangString KitLibrariesNote ${LANG_ITALIAN} "Confyr.dll e Tallyr.dll, le librerie del programma di connessione del vostro fornitore, si trovano in $INSTDIR."

LangString KitFinishText ${LANG_ENGLISH} "The modem kit is installed. Start it from the Start menu with Startiva.$\r$\n$\r$\n$(KitLibrariesNote)"
LangString KitFinishText ${LANG_FRENCH} "Le kit du modem est installé. Lancez-le depuis le menu Démarrer avec Startiva.$\r$\n$\r$\n$(KitLibrariesNote)"
LangString KitFinishText ${LANG_SPANISH} "El kit del módem está instalado. Inícielo desde el menú Inicio con Startiva.$\r$\n$\r$\n$(KitLibrariesNote)"
LangString KitFinishText ${LANG_PORTUGUESE} "O kit do modem está instalado. Inicie-o a partir do menu Iniciar com Startiva.$\r$\n$\r$\n$(KitLibrariesNote)"
LangString KitFinishText ${LANG_DUTCH} "De modemkit is geïnstalleerd. Start hem vanuit het menu Start met Startiva.$\r$\n$\r$\n$(KitLibrariesNote)"
LangString KitFinishText ${LANG_GERMAN} "Das Modem-Kit ist installiert. Starten Sie es im Startmenü mit Startiva.$\r$\n$\r$\n$(KitLibrariesNote)"
LangString KitFinishText ${LANG_POLISH} "Zestaw modemu został zainstalowany. Uruchom go z menu Start za pomocą Startiva.$\r$\n$\r$\n$(KitLibrariesNote)"
LangString KitFinishText ${LANG_ITALIAN} "Il kit del modem è installato. Avviatelo dal menu Start con Startiva.$\r$\n$\r$\n$(KitLibrariesNote)"

Function .onInit
!ifdef KIT_X64
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${KIT_NAME}: 64-bit Windows is required." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  StrCpy $INSTDIR "$PROGRAMFILES64\${KIT_FOLDER}"
!else
  ; A 32-bit kit: on 64-bit Windows it lives in "Program Files (x86)" and the 32-bit view of
  ; the registry, where its 32-bit programs look.
  StrCpy $INSTDIR "$PROGRAMFILES\${KIT_FOLDER}"
!endif
FunctionEnd

Function un.onInit
!ifdef KIT_X64
  SetRegView 64
!endif
FunctionEnd

Section "Kit"
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${KIT_BIN}/Startiva.exe"
  File "${KIT_BIN}/Sensat.dll"
  File "${KIT_BIN}/Panoryx.exe"
  ; The provider's host program loads these two by path from the kit folder.
  File "${KIT_BIN}/Confyr.dll"
  File "${KIT_BIN}/Tallyr.dll"
  DetailPrint "$(KitLibrariesNote)"

  ; The kit's key, with the telnet trace log switched off. An existing value (an earlier
  ; installation's, or switched on for a support case) is kept.
  ClearErrors
  ReadRegStr $0 HKLM "${KIT_KEY}" "TelnetTrace"
  ${If} ${Errors}
    WriteRegStr HKLM "${KIT_KEY}" "TelnetTrace" "0"
  ${EndIf}

  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\${KIT_MENU_FOLDER}"
  CreateShortcut "$SMPROGRAMS\${KIT_MENU_FOLDER}\Startiva.lnk" "$INSTDIR\Startiva.exe" "" \
    "$INSTDIR\Startiva.exe" 0 SW_SHOWNORMAL "" "$(KitShortcutComment)"

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "DisplayName" "${KIT_NAME}"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "DisplayVersion" "${KIT_VERSION}"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "Publisher" "${KIT_PUBLISHER}"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Startiva.exe"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${KIT_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KIT_UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the setup placed, and the kit's own registry key with the saved adapter choice
; (CpeCnf) below it. What the user's registration or the provider's own setup left in the kit
; folder (the provisioning files qz.wan and qz.ins, Locarn, Tidral, CpeCfgV7K8.ini) and the
; trace log Taliq.log stay: the folder is removed only when it is empty.
Section "Uninstall"
  Delete "$INSTDIR\Startiva.exe"
  Delete "$INSTDIR\Sensat.dll"
  Delete "$INSTDIR\Panoryx.exe"
  Delete "$INSTDIR\Confyr.dll"
  Delete "$INSTDIR\Tallyr.dll"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  ; "TALIQ" too, when nothing else of the maker's lives there.
  ${GetParent} "$INSTDIR" $0
  RMDir "$0"

  SetShellVarContext all
  Delete "$SMPROGRAMS\${KIT_MENU_FOLDER}\Startiva.lnk"
  RMDir "$SMPROGRAMS\${KIT_MENU_FOLDER}"

  DeleteRegKey HKLM "${KIT_KEY}"
  DeleteRegKey /ifempty HKLM "Software\Taliq"
  DeleteRegKey HKLM "${KIT_UNINSTALL_KEY}"
SectionEnd
