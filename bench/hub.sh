#!/usr/bin/env bash
# make bench, the hub: simulated sites pushing realistic status documents to oskel-hub every
# 60 s (loopback only; bench/hub/carga.cpp), on SQLite and on PostgreSQL (a server of the
# bench's own, scripts/postgres_temporario.sh, with fsync on). Prints push latency (median,
# p99), errors, the hub's CPU and peak memory (and PostgreSQL's CPU), the database's growth
# per simulated day, and how fast the dashboard serves a 300-device site meanwhile.
#
#   bench/hub.sh [BUILD]
#   OSKEL_BENCH_HUB_S=180          seconds of load per database
#   OSKEL_BENCH_HUB_SQLITE=2000    sites on SQLite
#   OSKEL_BENCH_HUB_PG=20000       sites on PostgreSQL (0 skips either)
#   OSKEL_BENCH_HUB_PASTA=DIR      keep the run's files (logs, databases) in DIR
set -euo pipefail
RAIZ="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$RAIZ/build}" && pwd)"
HUB="$BUILD/oskel-hub"
CARGA="$BUILD/bench/bench_carga_hub"
DURACAO="${OSKEL_BENCH_HUB_S:-180}"
[ -x "$HUB" ] && [ -x "$CARGA" ] || { echo "bench do hub: compile antes (make build)" >&2; exit 1; }

TMP="${OSKEL_BENCH_HUB_PASTA:-}"
MANTER=1
[ -n "$TMP" ] || { TMP=$(mktemp -d /tmp/oskel-bench-hub-XXXXXX); MANTER=0; }
mkdir -p "$TMP"
chmod 755 "$TMP"
HUB_PID=""
limpar() {
  [ -n "$HUB_PID" ] && kill -TERM "$HUB_PID" 2>/dev/null && wait "$HUB_PID" 2>/dev/null
  [ -d "$TMP/pg/dados" ] && "$RAIZ/scripts/postgres_temporario.sh" parar "$TMP/pg"
  [ "$MANTER" = 1 ] || rm -rf "$TMP"
}
trap limpar EXIT

HZ=$(getconf CLK_TCK)
# CPU seconds of a process (with its children already waited for).
cpu() { awk -v hz="$HZ" '{printf "%.2f", ($14+$15+$16+$17)/hz}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# PostgreSQL: the postmaster and every backend it runs.
cpu_pg() {
  local mestre total=0 p
  mestre=$(head -1 "$TMP/pg/dados/postmaster.pid")
  total=$(cpu "$mestre")
  for p in $(pgrep -P "$mestre"); do
    total=$(awk -v a="$total" -v b="$(cpu "$p")" 'BEGIN {printf "%.2f", a+b}')
  done
  echo "$total"
}

medir() {
  local nome="$1" url="$2" locais="$3" pasta="$TMP/$1"
  mkdir -p "$pasta"
  echo "-- $nome: $locais locais, um envio por minuto cada, $DURACAO s --"
  "$CARGA" preparar --banco "$url" --locais "$locais" --chaves "$pasta/chaves.txt"
  jq -n --arg b "$url" --arg d "$pasta/docs" \
    '{endereco: "127.0.0.1", porta: 0, banco: $b, pasta_documentos: $d, fios: 16, conexoes_banco: 16}' >"$pasta/hub.json"
  "$HUB" --config "$pasta/hub.json" 2>"$pasta/hub.log" &
  HUB_PID=$!
  local porta=""
  for _ in $(seq 100); do
    porta=$(grep -o 'http://127.0.0.1:[0-9]*' "$pasta/hub.log" | head -1 | cut -d: -f3 || true)
    [ -n "$porta" ] && break
    sleep 0.1
  done
  [ -n "$porta" ] || { cat "$pasta/hub.log" >&2; exit 1; }
  "$CARGA" tamanhos --banco "$url" >"$pasta/antes.json"
  local c0 p0=0 c1 p1=0 inicio fim
  c0=$(cpu "$HUB_PID")
  [ "$nome" = postgresql ] && p0=$(cpu_pg)
  inicio=$(date +%s.%N)
  "$CARGA" rodar --hub "http://127.0.0.1:$porta" --chaves "$pasta/chaves.txt" --duracao "$DURACAO" | tee "$pasta/carga.txt" ||
    echo "  (houve erros: veja acima)"
  fim=$(date +%s.%N)
  c1=$(cpu "$HUB_PID")
  [ "$nome" = postgresql ] && p1=$(cpu_pg)
  local pico
  pico=$(awk '/VmHWM/ {printf "%.0f", $2/1024}' "/proc/$HUB_PID/status")
  kill -TERM "$HUB_PID"
  wait "$HUB_PID" || true
  HUB_PID=""
  "$CARGA" tamanhos --banco "$url" >"$pasta/depois.json"
  local envios
  envios=$(grep '^RESUMO' "$pasta/carga.txt" | sed 's/^RESUMO //' | jq .envios)
  awk -v c0="$c0" -v c1="$c1" -v p0="$p0" -v p1="$p1" -v t0="$inicio" -v t1="$fim" -v pico="$pico" -v pg="$nome" 'BEGIN {
    w = t1 - t0
    printf "CPU do hub: %.0f%% de um núcleo (%.1f s em %.0f s); pico de memória do hub: %s MB\n", 100*(c1-c0)/w, c1-c0, w, pico
    if (pg == "postgresql") printf "CPU do PostgreSQL: %.0f%% de um núcleo\n", 100*(p1-p0)/w
  }'
  jq -rn --slurpfile a "$pasta/antes.json" --slurpfile d "$pasta/depois.json" --argjson n "$envios" --argjson locais "$((locais + 1))" '
    ($a[0]) as $a | ($d[0]) as $d | ($locais * 1440) as $dia |
    def cresce(t): (($d[t] // 0) - ($a[t] // 0));
    def mb(x): (x / 1048576 * 10 | round / 10 | tostring) + " MB";
    "crescimento do banco por dia simulado (" + ($dia | tostring) + " envios):",
    "  envios brutos (guardados 24 h): " + (cresce("envios") / $n | floor | tostring) + " bytes por envio -> " +
      mb(cresce("envios") / $n * $dia) + " para 24 h de envios",
    "  eventos (guardados): " + mb(cresce("eventos") / $n * $dia) + " por dia simulado",
    "  disponibilidade (guardada, uma linha por local por dia): " + mb(cresce("disponibilidade")) + " por dia",
    "  locais (estado atual, não cresce com o tempo): " + mb($d["locais"] // 0)'
  echo
}

echo "== Oskel Hub: carga de locais simulados (loopback) =="
N_SQLITE="${OSKEL_BENCH_HUB_SQLITE:-2000}"
N_PG="${OSKEL_BENCH_HUB_PG:-20000}"
[ "$N_SQLITE" -gt 0 ] && medir sqlite "sqlite:$TMP/sqlite/hub.db" "$N_SQLITE"
if [ "$N_PG" -gt 0 ]; then
  if url=$("$RAIZ/scripts/postgres_temporario.sh" iniciar "$TMP/pg" --duravel); then
    medir postgresql "$url" "$N_PG"
  else
    echo "PostgreSQL indisponível (pacote postgresql): parte do PostgreSQL pulada"
  fi
fi
