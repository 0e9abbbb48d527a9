#!/usr/bin/env bash
# The agent of the program as installed (a copy of build-windows/dist) under Wine against the
# stand-in hub (the Linux build's oskel-hub-falso, HTTPS on loopback with a certificate of its
# own, trusted through OSKEL_HUB_CA as a self-hosted hub's would be): it registers, takes the
# inventory of the loopback into the site's project and uploads the site's PDF, which reads
# back with the device's address; switched off in its settings, it ends with 0.
#
#   tests/windows/agente_wine.sh WINE DIST BUILD_LINUX
set -uo pipefail
WINE=${1:?uso: $0 WINE DIST BUILD_LINUX}
DIST=${2:?}
LINUX=${3:?}
if [ ! -x "$LINUX/oskel-hub-falso" ]; then
  echo "sem a compilação Linux em $LINUX (make build): falta o hub substituto" >&2
  exit 77
fi
tmp=$(mktemp -d)
hub=""
agente=""
encerrar() {
  [ -n "$agente" ] && kill "$agente" 2>/dev/null
  [ -n "$hub" ] && kill "$hub" 2>/dev/null && wait "$hub" 2>/dev/null
  rm -rf "$tmp"
}
trap encerrar EXIT
falhar() {
  echo "FALHOU: $*" >&2
  [ -e "$tmp/programa/agente.log" ] && sed 's/^/  agente.log: /' "$tmp/programa/agente.log" >&2
  exit 1
}
esperar() {  # SEGUNDOS COMANDO...
  local fim=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$fim" ] || return 1
    sleep 0.5
  done
}

"$LINUX/oskel-hub-falso" --pasta "$tmp/hub" &
hub=$!
esperar 20 test -s "$tmp/hub/hub.json" || falhar "o hub substituto não subiu"
controle=$(jq -r .controle "$tmp/hub/hub.json")
# By the name its certificate carries: with a CA file of its own, curl's Schannel checks the
# certificate's DNS names only, never its IP addresses.
export OSKEL_HUB
OSKEL_HUB=$(jq -r .base "$tmp/hub/hub.json" | sed 's|//127\.0\.0\.1:|//localhost:|')
export OSKEL_HUB_CA="Z:$tmp/hub/ca.pem"

cp -r "$DIST" "$tmp/programa"
exe="$tmp/programa/oskel-scanner.exe"
saida=$(cd "$tmp" && timeout 120 "$WINE" "$exe" --registrar AB12CD34EF56 2>&1) || falhar "--registrar: $saida"
grep -q "^OK" <<<"$saida" || falhar "--registrar: $saida"

# Every 5 s, the loopback only; no project yet, so it takes the inventory first.
config="$tmp/programa/monitor_config.json"
jq '. + {"intervalo": 5, "redes": "127.0.0.1"}' "$config" >"$config.novo" && mv "$config.novo" "$config"
(cd "$tmp" && exec timeout 400 "$WINE" "$exe" --agente >"$tmp/agente.txt" 2>&1) &
agente=$!

documentos() { [ "$(curl -sf "$controle/pedidos" | jq -r .documento)" -ge 1 ] 2>/dev/null; }
esperar 300 documentos || falhar "nenhum PDF chegou ao hub em 300 s"
curl -sf "$controle/documento" -o "$tmp/recebido.pdf" || falhar "o hub não devolveu o PDF"
texto=$(pdftotext "$tmp/recebido.pdf" -) || falhar "o PDF recebido não se lê"
grep -q "127\.0\.0\.1" <<<"$texto" || falhar "o PDF recebido não mostra 127.0.0.1:
$texto"
grep -q "Documentação (PDF) enviada ao Oskel Hub" "$tmp/programa/agente.log" || falhar "o log não registra o envio"

jq '. + {"ativo": false}' "$config" >"$config.novo" && mv "$config.novo" "$config"
esperar 60 sh -c "! kill -0 $agente 2>/dev/null" || falhar "o agente não parou em 60 s depois de desligado"
wait "$agente"
codigo=$?
agente=""
[ "$codigo" = 0 ] || falhar "o agente saiu com $codigo: $(cat "$tmp/agente.txt")"
echo "agente sob Wine: PDF enviado ao hub"
