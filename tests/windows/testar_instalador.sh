#!/usr/bin/env bash
# The Windows installer run silently under Wine, in a Wine prefix of its own, as a remote
# install runs it: a refused code and an unreachable hub (the program's own words in
# ultima-operacao.txt and in the exit code, the program installed with its uninstaller entry
# and no task), a pairing with the stand-in hub and the agent's task, an upgrade that keeps the
# data folder and the task, the uninstall that removes the task and the program files and keeps
# the data, and the one that deletes them too. Prints how long each step took.
#
#   tests/windows/testar_instalador.sh BUILD_WINDOWS WINE SCHTASKS_FALSO [HUB_FALSO]
#
# What Wine cannot do is said, not tried: it has no local groups (net localgroup) and no
# icacls, so the data folder's access list is not checked here; its schtasks cannot create a
# task from XML and answers every query as present, so the suite's stand-in schtasks.exe sits
# beside the installed program (which finds its own folder's programs first). No administrator
# rights cannot be played either: Wine's user is always one.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:?uso: $0 BUILD_WINDOWS WINE SCHTASKS_FALSO [HUB_FALSO]}" && pwd)
WINE=${2:?}
SCHTASKS_FALSO=${3:?}
HUB_FALSO=${4:-}

WINESERVER=$(dirname "$WINE")/wineserver
[ -x "$WINESERVER" ] || WINESERVER=wineserver
export WINEPREFIX="$BUILD/wine-instalador" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
C="$WINEPREFIX/drive_c"
PROGRAMA="$C/Program Files/Oskel Scanner"
DADOS="$C/ProgramData/CorvexaPro"
CHAVE='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\OskelScanner'

falhas=0
falhar() {
  echo "FALHA: $*" >&2
  falhas=$((falhas + 1))
}
confere() { [ "$2" = "$3" ] || falhar "$1: esperado «$2», obtido «$3»"; }
contem() { grep -qF -- "$2" <<<"$3" || falhar "$1: «$2» não está em «$3»"; }
texto() { tr -d '\r' <"$1" 2>/dev/null || true; }

inicio=$(date +%s.%N)
marca=$inicio
tempo() {
  local agora
  agora=$(date +%s.%N)
  printf 'tempo: %-40s %6.1f s\n' "$1" "$(echo "$agora - $marca" | bc)"
  marca=$agora
}

pids=()
limpar() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  "$WINESERVER" -k 2>/dev/null || true
}
trap limpar EXIT

instalador=$("$RAIZ/scripts/instalador.sh" "$BUILD" | tail -1)
tempo "instalador (makensis)"

rm -rf "$WINEPREFIX"
"$WINE" wineboot --init >/dev/null 2>&1
"$WINESERVER" -w
tempo "prefixo novo do Wine"

# The stand-in schtasks beside the program, before the program is there.
mkdir -p "$PROGRAMA"
cp "$SCHTASKS_FALSO" "$PROGRAMA/schtasks.exe"
tarefa="$PROGRAMA/tarefa.xml"

# Runs the installer (or another program) silently and waits for everything it started.
instalar() {
  local rc=0
  "$WINE" "$instalador" /S "$@" || rc=$?
  "$WINESERVER" -w
  return $rc
}
programa() { "$WINE" "C:\\Program Files\\Oskel Scanner\\oskel-scanner.exe" "$@" 2>/dev/null | tr -d '\r'; }
registro() { "$WINE" reg query "$CHAVE" 2>/dev/null | tr -d '\r'; }

# ---- a refused code: the program stays, with its uninstaller entry, and no task ----------
rc=0
instalar /CODIGO=ABC /AGENTE=1 || rc=$?
confere "código curto: código de saída" 2 "$rc"
confere "código curto: ultima-operacao.txt" "ERRO: O código tem 12 letras/números (ex.: AB12-CD34-EF56)." "$(texto "$DADOS/ultima-operacao.txt" | head -1)"
for f in oskel-scanner.exe data/oui.dat.gz data/icone.ico guia/index.html guia/estilo.css desinstalar.exe; do
  [ -s "$PROGRAMA/$f" ] || falhar "falta $f em Program Files"
done
[ ! -e "$tarefa" ] || falhar "código recusado criou a tarefa"
entrada=$(registro)
for valor in "DisplayName    REG_SZ    Oskel Scanner" "DisplayVersion    REG_SZ    9.3.0" "Publisher    REG_SZ    Oskel" \
  'DisplayIcon    REG_SZ    C:\Program Files\Oskel Scanner\data\icone.ico' \
  'UninstallString    REG_SZ    "C:\Program Files\Oskel Scanner\desinstalar.exe"'; do
  contem "entrada de desinstalação" "$valor" "$entrada"
done
[ -e "$C/ProgramData/Microsoft/Windows/Start Menu/Programs/Oskel Scanner.lnk" ] || falhar "sem atalho no menu Iniciar"
[ -e "$C/users/Public/Desktop/Oskel Scanner.lnk" ] || falhar "sem atalho na área de trabalho"
registro_instalador=$(iconv -f UTF-16 -t UTF-8 "$DADOS/instalador.log" 2>/dev/null | tr -d '\r' || true)
contem "instalador.log" "Resultado: ERRO: O código tem 12 letras/números" "$registro_instalador"
if grep -qF "não foi possível restringir o acesso" <<<"$registro_instalador"; then
  echo "Wine: sem grupos locais (net localgroup) nem icacls; a lista de acesso de ProgramData\\CorvexaPro não é conferida aqui (o instalador anotou o aviso)."
fi
status=$(programa --status)
contem "--status da cópia instalada" 'Dados: C:\ProgramData\CorvexaPro' "$status"
contem "--status da cópia instalada" "Tarefa agendada: não" "$status"
contem "--status da cópia instalada" "Registrado no Oskel Hub: não" "$status"
tempo "instalação com código recusado"

# ---- an unreachable hub --------------------------------------------------------------------
fechada=""
if [ -n "$HUB_FALSO" ] && [ -x "$HUB_FALSO" ]; then
  mkdir -p "$BUILD/instalador/hub-fechado" "$BUILD/instalador/hub"
  rm -f "$BUILD/instalador/hub-fechado/hub.json" "$BUILD/instalador/hub/hub.json"
  "$HUB_FALSO" --pasta "$BUILD/instalador/hub-fechado" >/dev/null 2>&1 &
  fechado=$!
  for _ in $(seq 1 50); do [ -s "$BUILD/instalador/hub-fechado/hub.json" ] && break; sleep 0.1; done
  fechada=$(jq -r .base "$BUILD/instalador/hub-fechado/hub.json" | sed 's#127.0.0.1#localhost#')
  kill "$fechado"
  wait "$fechado" 2>/dev/null || true
fi
if [ -n "$fechada" ]; then
  rc=0
  instalar /CODIGO=AB12CD34EF56 "/HUB=$fechada" /AGENTE=1 || rc=$?
  confere "hub fora do ar: código de saída" 2 "$rc"
  contem "hub fora do ar" "ERRO: Sem conexão com o Oskel Hub (" "$(texto "$DADOS/ultima-operacao.txt")"
  [ ! -e "$tarefa" ] || falhar "hub fora do ar criou a tarefa"
  tempo "hub fora do ar"

  # ---- paired with the stand-in hub, and the agent's task ----------------------------------
  # Its address and authorities as the installer's options (no environment: what the agent
  # started by the system has). Schannel matches the certificate's DNS names only: the hub is
  # reached as localhost.
  "$HUB_FALSO" --pasta "$BUILD/instalador/hub" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do [ -s "$BUILD/instalador/hub/hub.json" ] && break; sleep 0.1; done
  base=$(jq -r .base "$BUILD/instalador/hub/hub.json" | sed 's#127.0.0.1#localhost#')
  controle=$(jq -r .controle "$BUILD/instalador/hub/hub.json")
  rc=0
  instalar /CODIGO=AB12-CD34-EF56 "/NOME=Portaria Ção" "/HUB=$base" "/HUB_CA=Z:$BUILD/instalador/hub/ca.pem" /AGENTE=1 ||
    rc=$?
  confere "pareamento: código de saída" 0 "$rc"
  contem "pareamento" "OK: tarefa 'CorvexaPro Agente' criada" "$(texto "$DADOS/ultima-operacao.txt")"
  [ -s "$tarefa" ] || falhar "pareamento com /AGENTE=1 não criou a tarefa"
  iconv -f UTF-16 -t UTF-8 "$tarefa" 2>/dev/null | grep -qF 'C:\Program Files\Oskel Scanner\oskel-scanner.exe' ||
    falhar "a tarefa não inicia o programa instalado"
  confere "registros recebidos pelo hub" 1 "$(curl -s "$controle/pedidos" | jq .registro)"
  status=$(programa --status)
  contem "--status pareado" "Registrado no Oskel Hub: sim" "$status"
  contem "--status pareado" "Tarefa agendada: sim" "$status"
  [ -s "$DADOS/hub-ca.pem" ] || falhar "as autoridades do hub não ficaram na pasta de dados"
  confere "endereço do hub guardado" "${base%/}" "$(jq -r .hub_url "$DADOS/monitor_config.json" | sed 's#/$##')"
  tempo "pareamento e tarefa"

  # The agent as the task starts it, with none of the installer's options nor environment:
  # it pushes its status to the hub paired with (the loopback only, every 5 s).
  jq '. + {"intervalo": 5, "redes": "127.0.0.1"}' "$DADOS/monitor_config.json" >"$DADOS/monitor_config.json.novo" &&
    mv "$DADOS/monitor_config.json.novo" "$DADOS/monitor_config.json"
  (cd "$C" && exec timeout 300 "$WINE" "C:\\Program Files\\Oskel Scanner\\oskel-scanner.exe" --agente >/dev/null 2>&1) &
  agente=$!
  pids+=("$agente")
  for _ in $(seq 1 240); do
    [ "$(curl -s "$controle/pedidos" | jq -r .status)" -ge 1 ] 2>/dev/null && break
    sleep 0.5
  done
  [ "$(curl -s "$controle/pedidos" | jq -r .status)" -ge 1 ] 2>/dev/null || falhar "o agente instalado não enviou o status ao hub pareado"
  jq '. + {"ativo": false}' "$DADOS/monitor_config.json" >"$DADOS/monitor_config.json.novo" &&
    mv "$DADOS/monitor_config.json.novo" "$DADOS/monitor_config.json"
  wait "$agente" || falhar "o agente saiu com $?"
  tempo "o agente instalado envia ao hub pareado"
else
  echo "sem o hub de teste (oskel-hub-falso do build Linux): hub fora do ar e pareamento não testados" >&2
  instalar /AGENTE=1 || falhar "/AGENTE=1 saiu com $?"
  [ -s "$tarefa" ] || falhar "/AGENTE=1 não criou a tarefa"
fi

# ---- an upgrade keeps the data folder and the task ------------------------------------------
mkdir -p "$DADOS/projetos"
echo '{"nome": "Obra"}' >"$DADOS/projetos/obra.json"
criadas=$(grep -c '^/Create' "$PROGRAMA/chamadas.txt" || true)
instalar || falhar "atualização saiu com $?"
[ -s "$DADOS/projetos/obra.json" ] || falhar "a atualização apagou os dados"
[ -s "$tarefa" ] || falhar "a atualização tirou a tarefa"
confere "a atualização refaz a tarefa" $((criadas + 1)) "$(grep -c '^/Create' "$PROGRAMA/chamadas.txt" || true)"
[ -z "$fechada" ] || contem "--status depois da atualização" "Registrado no Oskel Hub: sim" "$(programa --status)"
tempo "atualização"

# ---- uninstall: the task and the program go, the data stay -----------------------------------
"$WINE" "$PROGRAMA/desinstalar.exe" /S || falhar "desinstalação saiu com $?"
"$WINESERVER" -w
[ ! -e "$tarefa" ] || falhar "a desinstalação deixou a tarefa"
restos=$(cd "$PROGRAMA" 2>/dev/null && find . -type f ! -name schtasks.exe ! -name chamadas.txt | sort)
confere "arquivos do programa depois da desinstalação" "" "$restos"
"$WINE" reg query "$CHAVE" >/dev/null 2>&1 && falhar "ficou a entrada de desinstalação"
[ ! -e "$C/ProgramData/Microsoft/Windows/Start Menu/Programs/Oskel Scanner.lnk" ] || falhar "ficou o atalho do menu"
[ ! -e "$C/users/Public/Desktop/Oskel Scanner.lnk" ] || falhar "ficou o atalho da área de trabalho"
[ -s "$DADOS/projetos/obra.json" ] || falhar "a desinstalação apagou os dados"
tempo "desinstalação (mantém os dados)"

# ---- and the one that deletes the data too ----------------------------------------------------
instalar || falhar "reinstalação saiu com $?"
"$WINE" "$PROGRAMA/desinstalar.exe" /S /APAGAR_DADOS=1 || falhar "desinstalação com /APAGAR_DADOS=1 saiu com $?"
"$WINESERVER" -w
[ ! -e "$DADOS" ] || falhar "/APAGAR_DADOS=1 deixou $DADOS"
[ ! -e "$PROGRAMA/oskel-scanner.exe" ] || falhar "ficou o programa"
tempo "reinstalação e desinstalação com os dados"

printf 'tempo: %-40s %6.1f s\n' "total" "$(echo "$(date +%s.%N) - $inicio" | bc)"
if [ "$falhas" -gt 0 ]; then
  for f in "$DADOS/ultima-operacao.txt" "$PROGRAMA/chamadas.txt" "$DADOS/agente.log"; do
    [ -e "$f" ] && sed "s|^|  $(basename "$f"): |" "$f" | tr -d '\r' >&2
  done
  [ -e "$DADOS/instalador.log" ] && iconv -f UTF-16 -t UTF-8 "$DADOS/instalador.log" | sed 's/^/  instalador.log: /' >&2
  echo "testar_instalador: $falhas falha(s)" >&2
  exit 1
fi
echo "testar_instalador: instalado, pareado, atualizado e desinstalado sob o Wine"
