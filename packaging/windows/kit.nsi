; The kit's setup program: places Startiva, Sensat, Panoryx, Confyr and Tallyr in the kit folder
; below Program Files, creates the kit's registry key, a Start-menu shortcut and the uninstaller.
; makensis -INPUTCHARSET UTF8 -DKIT_BIN=<folder of the deliverables> -DKIT_VERSION=<x.y>
;          -DKIT_OUTFILE=<setup.exe> -DKIT_NAMES=<the build's kit_names.nsh> [-DKIT_X64] kit.nsi
; Silent: Setup.exe /S, "<kit folder>\Uninstall.exe" /S.
; Exit codes: 0 done, 1 cancelled by the user, 2 stopped on an error, 3 the kit is in use (a kit
; file could not be replaced or removed), 4 not an administrator. The uninstaller copies itself
; away and returns at once with 0; run in place ("Uninstall.exe /S _?=<kit folder>", the folder
; last and unquoted) it returns these codes and leaves Uninstall.exe for the caller to delete.

!ifndef KIT_BIN | KIT_VERSION | KIT_OUTFILE | KIT_NAMES
  !error "KIT_BIN, KIT_VERSION, KIT_OUTFILE and KIT_NAMES must be defined"
!endif

!ifdef KIT_X64
; The 64-bit kit's setup is a 64-bit program itself: 64-bit Windows needs nothing else to run it.
Target amd64-unicode
!else
; ANSI, as the setup programs of the era: it also runs on the Windows 95 family.
Unicode false
!endif
SetCompressor /SOLID lzma

; The kit's names (made by the build from cmake/KitNames.cmake): KIT_NAME, KIT_PUBLISHER,
; KIT_FOLDER, KIT_VENDOR_KEY and KIT_KEY.
!include "${KIT_NAMES}"
; Startiva and Panoryx look the kit folder up below Program Files under exactly its name, so
; the folder is fixed: no directory page, and /D= is not honoured.

!define KIT_UNINSTALL_ROOT "Software\Microsoft\Windows\CurrentVersion\Uninstall"
; The 32-bit and the 64-bit kit can live side by side on 64-bit Windows (in their own folders and
; registry views), so each has its own Uninstall entry and Start-menu folder: removing one must
; not take the other's shortcut, and Add/Remove Programs must tell them apart. The 32-bit kit
; keeps the names its earlier setups used.
!ifdef KIT_X64
  !define KIT_ENTRY_NAME "${KIT_NAME} (64-bit)"
!else
  !define KIT_ENTRY_NAME "${KIT_NAME}"
!endif
!define KIT_UNINSTALL_KEY "${KIT_UNINSTALL_ROOT}\${KIT_ENTRY_NAME}"
!define KIT_MENU_FOLDER "${KIT_ENTRY_NAME}"
!define KIT_EXIT_IN_USE 3
!define KIT_EXIT_NOT_ADMIN 4

Name "${KIT_ENTRY_NAME}"
OutFile "${KIT_OUTFILE}"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
; A file that cannot be written stops the setup (Retry or Cancel; silent: Cancel, exit code 2):
; skipping it would leave an old Startiva or Sensat beside newer libraries.
AllowSkipFiles off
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
; No "start Startiva now" box: the setup runs with an administrator's rights, and Startiva
; started from it would run with them too. The user starts it from the Start menu.
!define MUI_FINISHPAGE_TEXT "$(KitFinishText)"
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

LangString KitInUse ${LANG_ENGLISH} "The kit is in use: $KitBusyFile cannot be replaced or removed. Close Startiva, Panoryx and any program that uses Confyr or Tallyr, then choose Retry."
LangString KitInUse ${LANG_FRENCH} "Le kit est en cours d'utilisation : $KitBusyFile ne peut être ni remplacé ni supprimé. Fermez Startiva, Panoryx et tout programme qui utilise Confyr ou Tallyr, puis choisissez Réessayer."
LangString KitInUse ${LANG_SPANISH} "El kit está en uso: no se puede reemplazar ni eliminar $KitBusyFile. Cierre Startiva, Panoryx y cualquier programa que use Confyr o Tallyr y elija Reintentar."
LangString KitInUse ${LANG_PORTUGUESE} "O kit está em utilização: não é possível substituir nem remover $KitBusyFile. Feche o Startiva, o Panoryx e qualquer programa que utilize o Confyr ou o Tallyr e escolha Tentar novamente."
LangString KitInUse ${LANG_DUTCH} "De kit is in gebruik: $KitBusyFile kan niet worden vervangen of verwijderd. Sluit Startiva, Panoryx en elk programma dat Confyr of Tallyr gebruikt en kies Opnieuw."
LangString KitInUse ${LANG_GERMAN} "Das Kit wird verwendet: $KitBusyFile kann weder ersetzt noch entfernt werden. Schließen Sie Startiva, Panoryx und jedes Programm, das Confyr oder Tallyr verwendet, und wählen Sie dann Wiederholen."
LangString KitInUse ${LANG_POLISH} "Zestaw jest w użyciu: nie można zastąpić ani usunąć pliku $KitBusyFile. Zamknij Startiva, Panoryx i każdy program, który używa Confyr lub Tallyr, a następnie wybierz Ponów próbę."
LangString KitInUse ${LANG_ITALIAN} "Il kit è in uso: impossibile sostituire o rimuovere $KitBusyFile. Chiudete Startiva, Panoryx e ogni programma che usa Confyr o Tallyr, poi scegliete Riprova."

LangString KitNotRemoved ${LANG_ENGLISH} "$KitBusyFile could not be removed. The kit stays installed: close the programs that use it and remove the kit again."
LangString KitNotRemoved ${LANG_FRENCH} "$KitBusyFile n'a pas pu être supprimé. Le kit reste installé : fermez les programmes qui l'utilisent et supprimez le kit de nouveau."
LangString KitNotRemoved ${LANG_SPANISH} "No se pudo eliminar $KitBusyFile. El kit sigue instalado: cierre los programas que lo usan y vuelva a quitar el kit."
LangString KitNotRemoved ${LANG_PORTUGUESE} "Não foi possível remover $KitBusyFile. O kit continua instalado: feche os programas que o utilizam e remova o kit novamente."
LangString KitNotRemoved ${LANG_DUTCH} "$KitBusyFile kon niet worden verwijderd. De kit blijft geïnstalleerd: sluit de programma's die hem gebruiken en verwijder de kit opnieuw."
LangString KitNotRemoved ${LANG_GERMAN} "$KitBusyFile konnte nicht entfernt werden. Das Kit bleibt installiert: Schließen Sie die Programme, die es verwenden, und entfernen Sie das Kit erneut."
LangString KitNotRemoved ${LANG_POLISH} "Nie można usunąć pliku $KitBusyFile. Zestaw pozostaje zainstalowany: zamknij programy, które go używają, i usuń zestaw ponownie."
LangString KitNotRemoved ${LANG_ITALIAN} "Impossibile rimuovere $KitBusyFile. Il kit resta installato: chiudete i programmi che lo usano e rimuovete di nuovo il kit."

LangString KitAdminRequired ${LANG_ENGLISH} "Installing or removing the modem kit requires an administrator account."
LangString KitAdminRequired ${LANG_FRENCH} "L'installation ou la suppression du kit du modem nécessite un compte administrateur."
LangString KitAdminRequired ${LANG_SPANISH} "Instalar o quitar el kit del módem requiere una cuenta de administrador."
LangString KitAdminRequired ${LANG_PORTUGUESE} "Instalar ou remover o kit do modem requer uma conta de administrador."
LangString KitAdminRequired ${LANG_DUTCH} "Voor het installeren of verwijderen van de modemkit is een beheerdersaccount nodig."
LangString KitAdminRequired ${LANG_GERMAN} "Zum Installieren oder Entfernen des Modem-Kits ist ein Administratorkonto erforderlich."
LangString KitAdminRequired ${LANG_POLISH} "Instalacja lub usunięcie zestawu modemu wymaga konta administratora."
LangString KitAdminRequired ${LANG_ITALIAN} "L'installazione o la rimozione del kit del modem richiede un account di amministratore."

; The name of the first kit file in use, for the messages above.
Var KitBusyFile

; Checks shared by the setup and the uninstaller; `un` is "" or "un.".
!macro KIT_CHECKS un
; Refuses an account that is not an administrator's: a limited user on Windows 2000 or XP could
; write neither the kit folder nor the machine's registry, and would get a mostly empty kit. The
; Windows 95 family has no accounts: the check reports an administrator there, or now and then
; nothing, which passes too.
Function ${un}KitRequireAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
  ${AndIf} $0 != ""
    MessageBox MB_ICONSTOP "$(KitAdminRequired)" /SD IDOK
    SetErrorLevel ${KIT_EXIT_NOT_ADMIN}
    Quit
  ${EndIf}
FunctionEnd

; Sets $KitBusyFile to the first kit file that a running program holds, else "". Windows refuses
; to open a running program or a loaded library for writing (Startiva, Panoryx, or the provider's
; host program with Confyr or Tallyr), and such a file can be neither replaced nor removed.
Function ${un}KitFindBusyFile
  StrCpy $KitBusyFile ""
  !insertmacro KIT_CHECK_FILE Startiva.exe
  !insertmacro KIT_CHECK_FILE Sensat.dll
  !insertmacro KIT_CHECK_FILE Panoryx.exe
  !insertmacro KIT_CHECK_FILE Confyr.dll
  !insertmacro KIT_CHECK_FILE Tallyr.dll
FunctionEnd

; Waits until no kit file is in use: the user closes the programs and retries, or cancels. A
; silent run does not wait: it ends with exit code 3 before anything was changed.
Function ${un}KitRequireNotInUse
  ${Do}
    Call ${un}KitFindBusyFile
    ${If} $KitBusyFile == ""
      Return
    ${EndIf}
  ${LoopWhile} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(KitInUse)" /SD IDCANCEL IDRETRY`
  SetErrorLevel ${KIT_EXIT_IN_USE}
  Quit
FunctionEnd
!macroend

!macro KIT_CHECK_FILE name
  ${If} $KitBusyFile == ""
  ${AndIf} ${FileExists} "$INSTDIR\${name}"
    ; A read-only file would not open for writing either; it is replaced or removed next anyway.
    SetFileAttributes "$INSTDIR\${name}" NORMAL
    ClearErrors
    FileOpen $0 "$INSTDIR\${name}" a
    ${If} ${Errors}
      StrCpy $KitBusyFile "${name}"
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
!macroend

!insertmacro KIT_CHECKS ""
!insertmacro KIT_CHECKS "un."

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
  Call KitRequireAdministrator
  ; A repair or an upgrade over a running kit would replace only some of its files.
  Call KitRequireNotInUse
FunctionEnd

Function un.onInit
!ifdef KIT_X64
  SetRegView 64
!endif
  Call un.KitRequireAdministrator
  ; Files in use could not be removed; the uninstaller and its entry would be gone all the same.
  Call un.KitRequireNotInUse
FunctionEnd

; Sets $0 to 1 when the kit's key holds a value "TelnetTrace" of any type, else 0. ReadRegStr
; cannot tell: it fails on a value that is not a string as on a missing one, and Startiva's and
; the libraries' trace switch accepts any type.
Function KitHasTraceSwitch
  StrCpy $0 0
  StrCpy $1 0
  ${Do}
    ClearErrors
    EnumRegValue $2 HKLM "${KIT_KEY}" $1
    ${If} ${Errors}
    ${OrIf} $2 == ""
      ${Break}
    ${EndIf}
    ; Value names, as StrCmp, ignore case.
    ${If} $2 == "TelnetTrace"
      StrCpy $0 1
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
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

  ; The kit's key, with the telnet trace log switched off. An existing value of any type (an
  ; earlier installation's, or switched on for a support case) is kept.
  Call KitHasTraceSwitch
  ${If} $0 == 0
    WriteRegStr HKLM "${KIT_KEY}" "TelnetTrace" "0"
  ${EndIf}

!ifdef KIT_X64
  ; Earlier 64-bit setups used the 32-bit kit's names. Their Uninstall entry is this kit's when it
  ; names this folder; their shortcut, in the folder both kits shared, is this kit's only when no
  ; 32-bit kit is installed.
  ReadRegStr $0 HKLM "${KIT_UNINSTALL_ROOT}\${KIT_NAME}" "InstallLocation"
  ${If} $0 == $INSTDIR
    DeleteRegKey HKLM "${KIT_UNINSTALL_ROOT}\${KIT_NAME}"
    SetRegView 32
    ClearErrors
    EnumRegValue $0 HKLM "${KIT_UNINSTALL_ROOT}\${KIT_NAME}" 0
    SetRegView 64
    ${If} ${Errors}
    ${OrIf} $0 == ""
      SetShellVarContext all
      Delete "$SMPROGRAMS\${KIT_NAME}\Startiva.lnk"
      RMDir "$SMPROGRAMS\${KIT_NAME}"
    ${EndIf}
  ${EndIf}
!endif

  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\${KIT_MENU_FOLDER}"
  CreateShortcut "$SMPROGRAMS\${KIT_MENU_FOLDER}\Startiva.lnk" "$INSTDIR\Startiva.exe" "" \
    "$INSTDIR\Startiva.exe" 0 SW_SHOWNORMAL "" "$(KitShortcutComment)"

  WriteUninstaller "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "DisplayName" "${KIT_ENTRY_NAME}"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "DisplayVersion" "${KIT_VERSION}"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "Publisher" "${KIT_PUBLISHER}"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Startiva.exe"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${KIT_UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${KIT_UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${KIT_UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes the key when it holds neither values nor keys. (DeleteRegKey /ifempty looks at sub keys
; only and would take the values with it.)
!macro KIT_DELETE_KEY_IF_EMPTY key
  EnumRegValue $0 HKLM "${key}" 0
  EnumRegKey $1 HKLM "${key}" 0
  ${If} $0 == ""
  ${AndIf} $1 == ""
    DeleteRegKey HKLM "${key}"
  ${EndIf}
!macroend

!macro KIT_NOTE_LEFT name
  ${If} $KitBusyFile == ""
  ${AndIf} ${FileExists} "$INSTDIR\${name}"
    StrCpy $KitBusyFile "${name}"
  ${EndIf}
!macroend

; Removes what the setup placed: its files, then, once they are all gone, the shortcut, the
; Uninstall entry and the kit's own registry values, the trace switch and the saved adapter
; choice (CpeCnf). What the user's registration or the provider left stays: in the kit folder the
; provisioning files qz.wan and qz.ins, Locarn, Tidral and the settings file beside it, in the
; kit's key the registration browser's settings; and the trace log in the Windows folder. The
; folder and the key go only when they are empty.
Section "Uninstall"
  Delete "$INSTDIR\Startiva.exe"
  Delete "$INSTDIR\Sensat.dll"
  Delete "$INSTDIR\Panoryx.exe"
  Delete "$INSTDIR\Confyr.dll"
  Delete "$INSTDIR\Tallyr.dll"
  ; A program started since the check holds a file: the kit stays installed and removable.
  StrCpy $KitBusyFile ""
  !insertmacro KIT_NOTE_LEFT Startiva.exe
  !insertmacro KIT_NOTE_LEFT Sensat.dll
  !insertmacro KIT_NOTE_LEFT Panoryx.exe
  !insertmacro KIT_NOTE_LEFT Confyr.dll
  !insertmacro KIT_NOTE_LEFT Tallyr.dll
  ${If} $KitBusyFile != ""
    DetailPrint "$(KitNotRemoved)"
    MessageBox MB_ICONSTOP "$(KitNotRemoved)" /SD IDOK
    SetErrorLevel ${KIT_EXIT_IN_USE}
    Abort
  ${EndIf}

  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  ; The maker's folder too, when nothing else of the maker's lives there.
  ${GetParent} "$INSTDIR" $0
  RMDir "$0"

  SetShellVarContext all
  Delete "$SMPROGRAMS\${KIT_MENU_FOLDER}\Startiva.lnk"
  RMDir "$SMPROGRAMS\${KIT_MENU_FOLDER}"

  DeleteRegValue HKLM "${KIT_KEY}" "TelnetTrace"
  DeleteRegKey HKLM "${KIT_KEY}\CpeCnf"
  !insertmacro KIT_DELETE_KEY_IF_EMPTY "${KIT_KEY}"
  !insertmacro KIT_DELETE_KEY_IF_EMPTY "${KIT_VENDOR_KEY}"
  DeleteRegKey HKLM "${KIT_UNINSTALL_KEY}"
SectionEnd
