; The Windows installer of Oskel Scanner (make instalador; scripts/instalador.sh defines the
; symbols below). It installs what the dist folder holds (the program as installed: the
; executable, its DLLs and plugins, data/), registers the uninstaller in "Aplicativos
; instalados", gives the data folder (ProgramData\CorvexaPro) its own access list, and offers
; the pairing with the Oskel Hub and the agent's start at boot, which it asks of the program's
; own installer commands (--registrar, --instalar-servico, --remover-servico).
;
; Silent mode: /S [/CODIGO=...] [/NOME=...] [/HUB=URL] [/HUB_CA=ARQ.pem] [/AGENTE=1|0]
; [/AREA_DE_TRABALHO=0] [/D=pasta] (/HUB and /HUB_CA: a company's own Oskel Hub)
; The outcome of the program's commands is in ProgramData\CorvexaPro\ultima-operacao.txt and
; in the exit code (the program's: 2 registration refused, 3 task not created).
; Uninstaller: desinstalar.exe [/S] [/APAGAR_DADOS=1]
;
;   makensis -INPUTCHARSET UTF8 -DVERSAO=9.3.0 -DDIST=... -DSAIDA=...exe -DICONE=...ico
;            -DARQUIVOS=...nsh instalador.nsi

!ifndef VERSAO | DIST | SAIDA | ICONE | ARQUIVOS
  !error "defina VERSAO, DIST, SAIDA, ICONE e ARQUIVOS (scripts/instalador.sh)"
!endif

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh
!include StrFunc.nsh
!include x64.nsh
${Using:StrFunc} StrRep
${Using:StrFunc} StrStr
${Using:StrFunc} StrLoc

!define PRODUTO "Oskel Scanner"
!define EDITOR "Oskel"
!define EXE "oskel-scanner.exe"
!define DESINSTALADOR "desinstalar.exe"
!define CHAVE "Software\Microsoft\Windows\CurrentVersion\Uninstall\OskelScanner"
!define TAREFA "CorvexaPro Agente"
!define GRUPO "CorvexaPro"
!define DADOS "$PASTA_DADOS"
!define RESULTADO "${DADOS}\ultima-operacao.txt"
!define REGISTRO_INSTALADOR "${DADOS}\instalador.log"

Name "${PRODUTO}"
OutFile "${SAIDA}"
InstallDir "$PROGRAMFILES64\${PRODUTO}"
InstallDirRegKey HKLM "${CHAVE}" "InstallLocation"
BrandingText "${PRODUTO} ${VERSAO}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSAO}.0"
VIFileVersion "${VERSAO}.0"
VIAddVersionKey /LANG=1046 "ProductName" "${PRODUTO}"
VIAddVersionKey /LANG=1046 "CompanyName" "${EDITOR}"
VIAddVersionKey /LANG=1046 "FileDescription" "Instalador do ${PRODUTO}"
VIAddVersionKey /LANG=1046 "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=1046 "ProductVersion" "${VERSAO}"
VIAddVersionKey /LANG=1046 "LegalCopyright" "© ${EDITOR}"

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

Var CODIGO       ; /CODIGO= or the Hub page
Var NOME         ; /NOME= or the Hub page
Var HUB          ; /HUB= or the Hub page: a company's own hub ("" the one paired with, else the build's)
Var HUB_CA       ; /HUB_CA= or the Hub page: its authorities (PEM)
Var CAMPO_HUB
Var CAMPO_HUB_CA
Var AGENTE       ; /AGENTE=: "1", "0" or "" (leave it as it is)
Var TAREFA_ANTES ; 1 when the agent's task was there before this install
Var REGISTRADO   ; the site's name when the PC is paired with the Hub
Var CAMPO_CODIGO
Var CAMPO_NOME
Var CAIXA_AGENTE
Var APAGAR_DADOS
Var PASTA_DADOS  ; PROGRAMDATA\CorvexaPro, where the installed program keeps its data

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
Page custom PaginaHub PaginaHubSair
Page custom PaginaAgente PaginaAgenteSair
!define MUI_FINISHPAGE_TEXT "O ${PRODUTO} foi instalado.$\r$\n$\r$\nA pasta de dados (${DADOS}) é do grupo local ${GRUPO}: só os técnicos desse grupo, os administradores e o agente a abrem. Quem instalou já está no grupo (vale a partir do próximo logon); para incluir outro técnico: net localgroup ${GRUPO} NOME /add"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "PortugueseBR"

; ---- the program's own commands ---------------------------------------------------

; The outcome file (UTF-8) as text in $R7; "" when it is not there.
!macro LER_RESULTADO un
Function ${un}LerResultado
  Push $0
  Push $1
  Push $2
  StrCpy $R7 ""
  System::Call 'kernel32::CreateFileW(w "${RESULTADO}", i 0x80000000, i 1, p 0, i 3, i 0, p 0) p .r0'
  ${If} $0 P<> -1
    System::Alloc 8192
    Pop $1
    System::Call 'kernel32::ReadFile(p r0, p r1, i 8191, *i .r2, p 0)'
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} $2 > 0
      System::Call 'kernel32::MultiByteToWideChar(i 65001, i 0, p r1, i r2, w .R7, i ${NSIS_MAX_STRLEN}) i .r0'
      StrCpy $R7 $R7 $0
    ${EndIf}
    System::Free $1
  ${EndIf}
  ; Without the final line break.
  ${Do}
    StrCpy $0 $R7 1 -1
    ${If} $0 != "$\n"
    ${AndIf} $0 != "$\r"
      ${Break}
    ${EndIf}
    StrCpy $R7 $R7 -1
  ${Loop}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro LER_RESULTADO ""
!insertmacro LER_RESULTADO "un."

; Runs the installed program with the arguments in $R9; leaves its exit code in $R8 and its
; outcome (ultima-operacao.txt, else what it printed) in $R9.
!macro RODAR un
Function ${un}RodarPrograma
  Push $0
  Delete "${RESULTADO}"
  DetailPrint "${EXE} $R9"
  nsExec::ExecToStack '"$INSTDIR\${EXE}" $R9'
  Pop $R8
  Pop $0
  Call ${un}LerResultado
  StrCpy $R9 $R7
  ${If} $R9 == ""
    StrCpy $R9 $0
  ${EndIf}
  ${If} $R9 != ""
    DetailPrint "$R9"
  ${EndIf}
  Pop $0
FunctionEnd
!macroend
!insertmacro RODAR ""
!insertmacro RODAR "un."

; The rest of the line of $R9 after the text on the stack; "" when $R9 lacks it.
Function DepoisDe
  Exch $0
  Push $1
  ${StrStr} $1 $R9 $0
  ${If} $1 == ""
    StrCpy $0 ""
  ${Else}
    StrLen $0 $0
    StrCpy $1 $1 "" $0
    ${StrLoc} $0 $1 "$\n" ">"
    ${If} $0 != ""
      StrCpy $1 $1 $0
    ${EndIf}
    StrCpy $0 $1
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; A value typed by the technician as one quoted argument of the command line: double quotes
; become single ones and final backslashes go, so it cannot end the argument early.
Function Argumento
  Exch $0
  Push $1
  ${StrRep} $0 $0 '"' "'"
  ${Do}
    StrCpy $1 $0 1 -1
    ${If} $1 != "\"
      ${Break}
    ${EndIf}
    StrCpy $0 $0 -1
  ${Loop}
  Pop $1
  Exch $0
FunctionEnd

; The value of a command-line option ("/NOME=") of the installer's parameters, read as Windows
; splits a command line into arguments: blanks inside quotes belong to the argument and the
; quotes go, wherever they are ("/NOME=Portaria Norte" as a remote install tool writes it, or
; /NOME="Portaria Norte" as typed). "" when the option is absent.
!macro OPCAO un
Function ${un}Opcao
  Exch $0 ; the option's name
  Push $1 ; the parameters
  Push $2 ; position
  Push $3 ; character
  Push $4 ; current argument
  Push $5 ; inside quotes
  Push $6 ; the value found
  Push $7
  ${GetParameters} $1
  StrCpy $2 0
  StrCpy $4 ""
  StrCpy $5 0
  StrCpy $6 ""
  StrLen $7 $0
  ${Do}
    StrCpy $3 $1 1 $2
    ${If} $3 == '"'
      IntOp $5 1 - $5
    ${ElseIf} $3 != ""
    ${AndIf} $3 != " "
    ${OrIf} $5 == 1
      StrCpy $4 "$4$3"
    ${EndIf}
    ${If} $3 == ""
    ${OrIf} $3 == " "
      ${If} $5 == 0
      ${OrIf} $3 == ""
        StrCpy $3 $4 $7
        ${If} $3 == $0
          StrCpy $6 $4 "" $7
        ${EndIf}
        StrCpy $4 ""
      ${EndIf}
    ${EndIf}
    StrCpy $3 $1 1 $2
    ${If} $3 == ""
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
  ${Loop}
  StrCpy $0 $6
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro OPCAO ""
!insertmacro OPCAO "un."

; --registrar with $CODIGO and $NOME (and $HUB, $HUB_CA): exit code in $R8, outcome in $R9.
Function Registrar
  Push $CODIGO
  Call Argumento
  Pop $0
  Push $NOME
  Call Argumento
  Pop $1
  StrCpy $R9 '--registrar "$0" --nome "$1"'
  ${If} $HUB != ""
    Push $HUB
    Call Argumento
    Pop $0
    StrCpy $R9 '$R9 --hub "$0"'
  ${EndIf}
  ${If} $HUB_CA != ""
    Push $HUB_CA
    Call Argumento
    Pop $0
    StrCpy $R9 '$R9 --hub-ca "$0"'
  ${EndIf}
  Call RodarPrograma
FunctionEnd

; A line of the installer's own record in the data folder, for the technician and a remote
; install to read afterwards (UTF-16 with its mark: what NSIS writes and Notepad reads).
Function Anotar
  Exch $0
  Push $1
  DetailPrint "$0"
  ${IfNot} ${FileExists} "${REGISTRO_INSTALADOR}"
    FileOpen $1 "${REGISTRO_INSTALADOR}" w
    ${If} $1 != ""
      FileWriteWord $1 0xFEFF
      FileClose $1
    ${EndIf}
  ${EndIf}
  FileOpen $1 "${REGISTRO_INSTALADOR}" a
  ${If} $1 != ""
    FileSeek $1 0 END
    FileWriteUTF16LE $1 "$0$\r$\n"
    FileClose $1
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; ---- the data folder ---------------------------------------------------------------

; ProgramData lets every local user read: the data folder holds device passwords and the
; Hub's key, so it gets a list of its own, not inherited: SYSTEM and the Administrators full
; control, the local group of the technicians modify, the installing user in that group.
Function PrepararPastaDeDados
  CreateDirectory "${DADOS}"
  nsExec::ExecToStack '"$SYSDIR\net.exe" localgroup ${GRUPO}'
  Pop $0
  Pop $1
  ${If} $0 != 0
    nsExec::ExecToStack '"$SYSDIR\net.exe" localgroup ${GRUPO} /add'
    Pop $0
    Pop $1
  ${EndIf}
  ReadEnvStr $2 USERNAME
  ReadEnvStr $3 USERDOMAIN
  ${If} $3 != ""
    StrCpy $2 "$3\$2"
  ${EndIf}
  ; Already a member answers an error too; the check below is what counts.
  nsExec::ExecToStack '"$SYSDIR\net.exe" localgroup ${GRUPO} "$2" /add'
  Pop $0
  Pop $1
  nsExec::ExecToStack '"$SYSDIR\icacls.exe" "${DADOS}" /inheritance:r /grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F ${GRUPO}:(OI)(CI)M'
  Pop $0
  Pop $1
  nsExec::ExecToStack '"$SYSDIR\icacls.exe" "${DADOS}"'
  Pop $0
  Pop $1
  ${StrStr} $4 $1 "${GRUPO}:(OI)(CI)(M)"
  ${If} $4 == ""
    Push "Aviso: não foi possível restringir o acesso a ${DADOS} ao grupo ${GRUPO} (net localgroup, icacls); a pasta ficou com as permissões de ProgramData."
    Call Anotar
  ${Else}
    DetailPrint "Pasta de dados: SYSTEM e Administradores com controle total, grupo ${GRUPO} com modificar, $2 no grupo."
  ${EndIf}
FunctionEnd

; ---- installing ------------------------------------------------------------------------

Section "${PRODUTO}" SecPrograma
  SectionIn RO
  SetShellVarContext all
  SetRegView 64
  ; An upgrade: the agent that runs the old program lets go of its files, and starts again
  ; with the new one.
  StrCpy $TAREFA_ANTES 0
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    StrCpy $R9 "--status"
    Call RodarPrograma
    Push "Tarefa agendada: "
    Call DepoisDe
    Pop $0
    ${If} $0 == "sim"
      StrCpy $TAREFA_ANTES 1
      nsExec::ExecToStack '"$SYSDIR\schtasks.exe" /End /TN "${TAREFA}"'
      Pop $0
      Pop $0
      Sleep 1500
    ${EndIf}
  ${EndIf}

  ; The uninstaller and its entry first: whatever happens next, what was copied can go.
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${DESINSTALADOR}"
  WriteRegStr HKLM "${CHAVE}" "DisplayName" "${PRODUTO}"
  WriteRegStr HKLM "${CHAVE}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKLM "${CHAVE}" "Publisher" "${EDITOR}"
  WriteRegStr HKLM "${CHAVE}" "DisplayIcon" "$INSTDIR\data\icone.ico"
  WriteRegStr HKLM "${CHAVE}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${CHAVE}" "UninstallString" '"$INSTDIR\${DESINSTALADOR}"'
  WriteRegStr HKLM "${CHAVE}" "QuietUninstallString" '"$INSTDIR\${DESINSTALADOR}" /S'
  WriteRegDWORD HKLM "${CHAVE}" "NoModify" 1
  WriteRegDWORD HKLM "${CHAVE}" "NoRepair" 1

  File /r "${DIST}/*"

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${CHAVE}" "EstimatedSize" $0
  CreateShortcut "$SMPROGRAMS\${PRODUTO}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\data\icone.ico" 0

  Call PrepararPastaDeDados

  ${If} $TAREFA_ANTES == 1
  ${AndIf} $AGENTE != "0"
    ; The task's definition follows the new version, and the agent starts again.
    StrCpy $R9 "--instalar-servico"
    Call RodarPrograma
  ${EndIf}

  ; What the pages that follow start from (a silent install has none, and its outcome stays
  ; the last in ultima-operacao.txt).
  ${IfNot} ${Silent}
    StrCpy $R9 "--status"
    Call RodarPrograma
    Push "Registrado no Oskel Hub: sim — "
    Call DepoisDe
    Pop $REGISTRADO
    Push "Tarefa agendada: "
    Call DepoisDe
    Pop $0
    ${If} $0 == "sim"
      StrCpy $TAREFA_ANTES 1
    ${EndIf}
  ${EndIf}

  ; Silent: the pairing and the agent's start as the options ask, the outcome in
  ; ultima-operacao.txt and in the exit code. A refused code installs no task.
  ${If} ${Silent}
    StrCpy $R8 0
    ${If} $CODIGO != ""
      Call Registrar
      ${If} $R8 == 0
      ${AndIf} $AGENTE == "1"
      ${AndIf} $TAREFA_ANTES != 1
        StrCpy $R9 "--instalar-servico"
        Call RodarPrograma
      ${EndIf}
    ${ElseIf} $AGENTE == "1"
      ${If} $TAREFA_ANTES != 1
        StrCpy $R9 "--instalar-servico"
        Call RodarPrograma
      ${EndIf}
    ${ElseIf} $AGENTE == "0"
      ${If} $TAREFA_ANTES == 1
        StrCpy $R9 "--remover-servico"
        Call RodarPrograma
      ${EndIf}
    ${EndIf}
    ${If} $R8 != 0
      Push "Resultado: $R9"
      Call Anotar
      SetErrorLevel $R8
    ${EndIf}
  ${EndIf}

SectionEnd

Section "Atalho na área de trabalho" SecAtalho
  SetShellVarContext all
  CreateShortcut "$DESKTOP\${PRODUTO}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\data\icone.ico" 0
SectionEnd

; ---- the Oskel Hub's page ------------------------------------------------------------------

Function PaginaHub
  !insertmacro MUI_HEADER_TEXT "Oskel Hub" "Registrar este PC no Oskel Hub (opcional)"
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${If} $REGISTRADO != ""
    StrCpy $1 "Este PC já está registrado no Oskel Hub como $\"$REGISTRADO$\". Informe um código só para registrá-lo de novo; deixe em branco para manter."
  ${Else}
    StrCpy $1 "Para este PC enviar o status dos equipamentos ao Oskel Hub, informe o código de instalação criado no painel do Hub (12 letras/números, ex.: AB12-CD34-EF56). Deixe em branco para registrar depois."
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 30u "$1"
  Pop $0
  ${NSD_CreateLabel} 0 38u 36% 10u "Código de instalação:"
  Pop $0
  ${NSD_CreateText} 37% 36u 63% 12u "$CODIGO"
  Pop $CAMPO_CODIGO
  ${NSD_CreateLabel} 0 56u 36% 10u "Nome deste local no Hub:"
  Pop $0
  ${NSD_CreateText} 37% 54u 63% 12u "$NOME"
  Pop $CAMPO_NOME
  ${NSD_CreateLabel} 0 78u 100% 10u "Só para um Oskel Hub próprio da empresa (em branco: o Oskel Hub de sempre):"
  Pop $0
  ${NSD_CreateLabel} 0 94u 36% 10u "Endereço do Hub (https://...):"
  Pop $0
  ${NSD_CreateText} 37% 92u 63% 12u "$HUB"
  Pop $CAMPO_HUB
  ${NSD_CreateLabel} 0 112u 36% 10u "Autoridades (arquivo PEM):"
  Pop $0
  ${NSD_CreateText} 37% 110u 63% 12u "$HUB_CA"
  Pop $CAMPO_HUB_CA
  nsDialogs::Show
FunctionEnd

; A refused code: the program's own words, then retype or skip.
Function PaginaHubSair
  ${NSD_GetText} $CAMPO_CODIGO $CODIGO
  ${NSD_GetText} $CAMPO_NOME $NOME
  ${NSD_GetText} $CAMPO_HUB $HUB
  ${NSD_GetText} $CAMPO_HUB_CA $HUB_CA
  ${If} $CODIGO == ""
    Return
  ${EndIf}
  Call Registrar
  ${If} $R8 == 0
    MessageBox MB_ICONINFORMATION "$R9"
    StrCpy $REGISTRADO $NOME
    Return
  ${EndIf}
  MessageBox MB_ICONEXCLAMATION|MB_RETRYCANCEL "$R9$\r$\n$\r$\nCorrija o código e clique em Repetir, ou em Cancelar para registrar depois." IDRETRY tentar
  StrCpy $CODIGO ""
  Return
  tentar:
  Abort
FunctionEnd

; ---- the agent's page ------------------------------------------------------------------------

Function PaginaAgente
  !insertmacro MUI_HEADER_TEXT "Agente" "Ativar o agente ao ligar o PC (opcional)"
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 40u "O agente roda em segundo plano, mesmo sem ninguém conectado: monitora os equipamentos do projeto e envia o status ao Oskel Hub. Ele inicia com o Windows, como a tarefa agendada $\"${TAREFA}$\"."
  Pop $0
  ${NSD_CreateCheckbox} 0 48u 100% 12u "Ativar o agente ao ligar o PC"
  Pop $CAIXA_AGENTE
  ${If} $TAREFA_ANTES == 1
  ${OrIf} $REGISTRADO != ""
    ${NSD_Check} $CAIXA_AGENTE
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function PaginaAgenteSair
  ${NSD_GetState} $CAIXA_AGENTE $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $R9 "--instalar-servico"
  ${ElseIf} $TAREFA_ANTES == 1
    StrCpy $R9 "--remover-servico"
  ${Else}
    Return
  ${EndIf}
  Call RodarPrograma
  ${If} $R8 != 0
    MessageBox MB_ICONEXCLAMATION "$R9"
  ${EndIf}
FunctionEnd

; ---- uninstalling ----------------------------------------------------------------------------

Section "un.${PRODUTO}" SecDesinstalar
  SectionIn RO
  SetShellVarContext all
  SetRegView 64
  ; No task left to start a program that is gone: when it cannot be removed, nothing is.
  ${If} ${FileExists} "$INSTDIR\${EXE}"
    StrCpy $R9 "--remover-servico"
    Call un.RodarPrograma
    ${If} $R8 != 0
      MessageBox MB_ICONSTOP "$R9$\r$\n$\r$\nA desinstalação foi interrompida: nada foi removido." /SD IDOK
      SetErrorLevel 4
      Abort
    ${EndIf}
  ${EndIf}
  !include "${ARQUIVOS}"
  Delete "$INSTDIR\${DESINSTALADOR}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUTO}.lnk"
  Delete "$DESKTOP\${PRODUTO}.lnk"
  DeleteRegKey HKLM "${CHAVE}"
SectionEnd

Section /o "un.Apagar também os dados (projetos, logins dos equipamentos, pareamento com o Oskel Hub)" SecApagarDados
  RMDir /r "${DADOS}"
SectionEnd

; ---- start-up (after the sections whose choices they set) ------------------------------------

; Where the installed program keeps its data: PROGRAMDATA\CorvexaPro, as the program itself
; decides it.
!macro PASTA_DE_DADOS
  SetShellVarContext all
  ReadEnvStr $PASTA_DADOS PROGRAMDATA
  ${If} $PASTA_DADOS == ""
    StrCpy $PASTA_DADOS $APPDATA
  ${EndIf}
  StrCpy $PASTA_DADOS "$PASTA_DADOS\CorvexaPro"
!macroend

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "O ${PRODUTO} precisa do Windows de 64 bits." /SD IDOK
    SetErrorLevel 1
    Abort
  ${EndIf}
  SetRegView 64
  !insertmacro PASTA_DE_DADOS
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "É preciso ser administrador deste computador para instalar o ${PRODUTO}: peça a um administrador ou use $\"Executar como administrador$\". Nada foi instalado." /SD IDOK
    SetErrorLevel 740
    Abort
  ${EndIf}
  Push "/CODIGO="
  Call Opcao
  Pop $CODIGO
  Push "/NOME="
  Call Opcao
  Pop $NOME
  Push "/HUB="
  Call Opcao
  Pop $HUB
  Push "/HUB_CA="
  Call Opcao
  Pop $HUB_CA
  Push "/AGENTE="
  Call Opcao
  Pop $AGENTE
  Push "/AREA_DE_TRABALHO="
  Call Opcao
  Pop $0
  ${If} $0 == "0"
    SectionSetFlags ${SecAtalho} 0
  ${EndIf}
  ${If} $NOME == ""
    ReadEnvStr $NOME COMPUTERNAME
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
  !insertmacro PASTA_DE_DADOS
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "É preciso ser administrador deste computador para desinstalar o ${PRODUTO}." /SD IDOK
    SetErrorLevel 740
    Abort
  ${EndIf}
  Push "/APAGAR_DADOS="
  Call un.Opcao
  Pop $APAGAR_DADOS
  ${If} $APAGAR_DADOS == "1"
    SectionSetFlags ${SecApagarDados} ${SF_SELECTED}
  ${EndIf}
FunctionEnd
