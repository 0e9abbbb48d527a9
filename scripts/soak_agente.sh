#!/usr/bin/env bash
# The agent for a long run against the stand-in hub, faults injected all along: the hub
# answering 500, garbage, oversized and slow bodies, dropping connections, sending edits,
# remote settings and inventory commands, asking for the document again. Every 30 s the
# agent's resident memory and open descriptors are sampled; at the end the first ten
# minutes are compared with the last ten, and the run fails when either grew, or when the
# agent died. Loopback only: the devices it watches and the network it inventories are
# 127.0.0.x.
#
#   scripts/soak_agente.sh BUILD [SEGUNDOS]      (make soak: 3600 s)
set -euo pipefail

BUILD=$(cd "${1:?pasta do build}" && pwd)
DURACAO=${2:-3600}
AMOSTRA=30
EXE=$BUILD/oskel-scanner
HUB=$BUILD/oskel-hub-falso
[ -x "$EXE" ] && [ -x "$HUB" ] || { echo "falta $EXE ou $HUB (make build)" >&2; exit 2; }

PASTA=$(mktemp -d /tmp/oskel-soak-XXXXXX)
PID_HUB="" PID_AGENTE=""
encerrar() {
  [ -n "$PID_AGENTE" ] && kill "$PID_AGENTE" 2>/dev/null && wait "$PID_AGENTE" 2>/dev/null || true
  [ -n "$PID_HUB" ] && kill "$PID_HUB" 2>/dev/null && wait "$PID_HUB" 2>/dev/null || true
  echo "arquivos da execução: $PASTA"
}
trap encerrar EXIT

mkdir -p "$PASTA/programa" "$PASTA/casa"
cp "$EXE" "$PASTA/programa/oskel-scanner"
"$HUB" --pasta "$PASTA/hub" &
PID_HUB=$!
for _ in $(seq 100); do [ -s "$PASTA/hub/hub.json" ] && break; sleep 0.1; done
BASE=$(jq -r .base "$PASTA/hub/hub.json")
CONTROLE=$(jq -r .controle "$PASTA/hub/hub.json")
export HOME=$PASTA/casa OSKEL_HUB=$BASE OSKEL_HUB_CA=$PASTA/hub/ca.pem OSKEL_RAIZ_SISTEMA=$PASTA/raiz
cd "$PASTA/programa"
./oskel-scanner --registrar AB12-CD34-EF56 --nome "Soak" >/dev/null

# Loopback devices, the local status server on, an inventory of loopback every hour.
PORTA_HTTP=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
jq ".projeto = \"Soak\" | .intervalo = 5 | .redes = \"127.0.0.1\" | .inventario_horas = 1 | .http_ativo = true | .http_porta = $PORTA_HTTP" \
  monitor_config.json > c.tmp && mv c.tmp monitor_config.json
mkdir -p projetos
cat > "projetos/Soak.json" <<'JSON'
{"nome": "Soak", "alvo": "127.0.0.1", "cliente": {}, "grupos": [], "conflitos": [],
 "dispositivos": [
  {"ip": "127.0.0.1", "mac": "AABBCC000001", "tipo": "Câmera IP", "apelido": "Câmera 1"},
  {"ip": "127.0.0.2", "mac": "AABBCC000002", "tipo": "NVR", "apelido": "NVR"},
  {"ip": "127.0.0.3", "mac": "AABBCC000003", "tipo": "Câmera IP", "apelido": "Câmera 3", "portas": [554]}]}
JSON

./oskel-scanner --agente > agente.saida 2>&1 &
PID_AGENTE=$!

controle() { curl -s -m 5 -X POST "$CONTROLE/$1" -d "$2" >/dev/null || true; }
amostra() {
  local rss fds fios
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$PID_AGENTE/status")
  fds=$(ls "/proc/$PID_AGENTE/fd" | wc -l)
  fios=$(awk '/^Threads:/ {print $2}' "/proc/$PID_AGENTE/status")
  echo "$1,$rss,$fds,$fios" >> amostras.csv
}
echo "segundos,rss_kb,descritores,threads" > amostras.csv
inicio=$(date +%s)
ciclo=0 id=1
while :; do
  agora=$(( $(date +%s) - inicio ))
  [ "$agora" -ge "$DURACAO" ] && break
  kill -0 "$PID_AGENTE" 2>/dev/null || { echo "o agente morreu aos ${agora}s" >&2; tail -20 agente.log >&2; exit 1; }
  amostra "$agora"
  # One misbehaviour or one piece of work per 30 s, in turn.
  case $(( ciclo % 10 )) in
    0) controle falhar '{"rota":"status","falhas":[{"status":500},{"status":500},{"status":503}]}' ;;
    1) controle falhar '{"rota":"status","falhas":[{"lixo":true},{"enorme":9437184}]}' ;;
    2) controle falhar '{"rota":"status","falhas":[{"atraso_ms":9000},{"derrubar":true}]}' ;;
    3) controle alteracao "{\"id\": $id, \"chave\": \"aabbcc000001\", \"campos\": {\"nome\": \"Câmera $id\"}}"
       controle alteracao "{\"id\": $((id + 1)), \"chave\": \"ffffffffffff\", \"campos\": {\"nome\": \"x\"}}"
       id=$((id + 2)) ;;
    4) so=false; [ $((ciclo % 20)) -lt 10 ] && so=true
       controle config "{\"config\": {\"intervalo\": 5, \"so_cftv\": $so}, \"versao\": $ciclo}" ;;
    5) controle falhar '{"rota":"status","falhas":[{"corpo":"{\"hub\": {\"alteracoes\": 3, \"config\": [], \"local\": \"x\"}}"}]}' ;;
    6) controle esquecer-documento ''
       controle falhar '{"rota":"documento","falhas":[{"status":500}]}' ;;
    7) controle comando '{"comando":"inventario"}' ;;
    8) curl -s -m 5 "http://127.0.0.1:$PORTA_HTTP/status" >/dev/null || true ;;
    9) controle falhar '{"rota":"status","sempre":{"status":502}}'
       sleep 20
       controle falhar '{"rota":"status","sempre":null}' ;;
  esac
  ciclo=$((ciclo + 1))
  sleep "$AMOSTRA"
done
amostra "$(( $(date +%s) - inicio ))"

kill -TERM "$PID_AGENTE"
wait "$PID_AGENTE" || true
PID_AGENTE=""
PEDIDOS=$(curl -s "$CONTROLE/pedidos")
python3 - "$PASTA/programa/amostras.csv" "$DURACAO" "$PEDIDOS" "$PASTA/programa/agente.log" <<'PY'
import csv, json, sys
linhas = list(csv.DictReader(open(sys.argv[1])))
duracao = int(sys.argv[2])
janela = min(600, duracao // 4)
def media(ls, campo):
    return sum(float(l[campo]) for l in ls) / max(1, len(ls))
# The first minutes are the warm-up (first inventory, the PDF renderer's first use).
primeiras = [l for l in linhas if janela <= float(l["segundos"]) < 2 * janela] or linhas[:1]
ultimas = [l for l in linhas if float(l["segundos"]) >= duracao - janela] or linhas[-1:]
log = open(sys.argv[4], encoding="utf-8").read()
pedidos = json.loads(sys.argv[3])
r0, r1 = media(primeiras, "rss_kb"), media(ultimas, "rss_kb")
f0, f1 = media(primeiras, "descritores"), media(ultimas, "descritores")
t0, t1 = media(primeiras, "threads"), media(ultimas, "threads")
print(f"duração: {duracao} s, {len(linhas)} amostras")
print(f"memória residente: {r0/1024:.1f} MB (início) -> {r1/1024:.1f} MB (fim); pico {max(float(l['rss_kb']) for l in linhas)/1024:.1f} MB")
print(f"descritores: {f0:.1f} -> {f1:.1f}; threads: {t0:.1f} -> {t1:.1f}")
print(f"envios recebidos pelo hub: {pedidos['status']}, documentos: {pedidos['documento']}")
print(f"falhas registradas no log: {log.count('Falha ao enviar para a nuvem')}, recuperações: {log.count('voltou a funcionar')}, "
      f"inventários: {log.count('Inventário: ') // 2}, edições: {log.count('Oskel Hub: ')}, documentos enviados: {log.count('Documentação (PDF) enviada')}")
ok = r1 <= r0 * 1.15 + 4096 and f1 <= f0 + 3 and t1 <= t0 + 2 and "Agente encerrado." in log
print("resultado:", "memória e descritores estáveis" if ok else "CRESCEU")
sys.exit(0 if ok else 1)
PY
