#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build (make fuzz, make test).
#
#   rodar.sh longo PASTA_BUILD SEGUNDOS [ALVO...]   every target (or those named) for SEGUNDOS
#                                                   each, FUZZ_JOBS (default 4) at once; prints
#                                                   executions and coverage per target
#   rodar.sh curto PASTA_BUILD ALVO                 the target's corpus, then FUZZ_CURTO_S
#                                                   (default 3) seconds of fuzzing: a test
#
# The corpus in the tree (corpus/ALVO) is only read; what a long run adds is kept in
# PASTA_BUILD/corpus/ALVO for the next run, and what breaks a target in PASTA_BUILD/achados/ALVO.
# Exit status: 0 when nothing broke, 1 when a target crashed, leaked, hung or broke a promise,
# 2 for a usage error, 77 (a skipped test) when the fuzz build is missing and CI is not set.
set -euo pipefail

AQUI=$(cd "$(dirname "$0")" && pwd)

# The largest input each reader can be handed (what its probe reads, or a file size worth
# the time) and the seconds one input may take under the sanitizers before it counts as a hang.
declare -A MAX_LEN=(
  [netbios]=2048 [mdns]=9000 [ssdp]=4096 [upnp]=20000 [onvif]=9000 [http]=16384 [rtsp]=2048
  [saudacao]=512 [paginas]=48000 [identificacao]=65536 [anuncios]=9000 [pacotes]=1600 [tabelas]=65536
  [gravador]=65536 [hub]=65536 [alvos]=4096 [csv]=16384
  [importer]=65536 [mesclador]=65536 [projetos]=65536 [devices_db]=65536 [historico]=65536 [backup]=65536
  [config_monitor]=65536 [registro]=65536 [edicoes]=65536
  [saude_sdp]=70000 [saude_rtsp]=65536 [saude_relogio]=65536 [saude_gravacao]=65536
)
PRAZO_ENTRADA=${FUZZ_PRAZO:-5}

uso() {
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

[ $# -ge 2 ] || uso
modo=$1
build=$(cd "$2" 2>/dev/null && pwd || echo "$2")
shift 2

todos_alvos() {
  local f
  for f in "$AQUI"/*.cpp; do basename "$f" .cpp; done
}

# The libFuzzer options of a target, for a run whose new inputs go to `$1`.
opcoes() {
  local alvo=$1 achados=$2
  local o=(-max_len="${MAX_LEN[$alvo]:-4096}" -timeout="$PRAZO_ENTRADA" -rss_limit_mb=2048
           -malloc_limit_mb=512 -report_slow_units=1 -print_final_stats=1 -artifact_prefix="$achados/")
  [ -f "$AQUI/dicionarios/$alvo.dict" ] && o+=(-dict="$AQUI/dicionarios/$alvo.dict")
  printf '%s\n' "${o[@]}"
}

binario() {
  local b="$build/fuzz/fuzz_$1"
  if [ ! -x "$b" ]; then
    echo "Alvo de fuzzing não compilado: $b (rode make fuzz-build)." >&2
    return 1
  fi
  echo "$b"
}

corpus_da_arvore() {
  local c="$AQUI/corpus/$1"
  mkdir -p "$c"
  echo "$c"
}

curto() {
  local alvo=$1 b
  if ! b=$(binario "$alvo"); then
    [ -n "${CI:-}" ] && exit 1
    exit 77
  fi
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/novos" "$tmp/achados"
  local o
  mapfile -t o < <(opcoes "$alvo" "$tmp/achados")
  if ! "$b" "${o[@]}" -max_total_time="${FUZZ_CURTO_S:-3}" "$tmp/novos" "$(corpus_da_arvore "$alvo")" \
    >"$tmp/saida" 2>&1; then
    tail -n 60 "$tmp/saida"
    mkdir -p "$build/achados/$alvo"
    cp "$tmp"/achados/* "$build/achados/$alvo/" 2>/dev/null || true
    echo "fuzz_$alvo quebrou; a entrada está em $build/achados/$alvo/" >&2
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE' "$tmp/saida" || true
}

# One long run; its log is PASTA_BUILD/logs/ALVO.log.
longo_um() {
  local alvo=$1 segundos=$2 b
  b=$(binario "$alvo") || return 1
  local corpus="$build/corpus/$alvo" achados="$build/achados/$alvo" log="$build/logs/$alvo.log"
  mkdir -p "$corpus" "$achados" "$build/logs"
  local o
  mapfile -t o < <(opcoes "$alvo" "$achados")
  "$b" "${o[@]}" -max_total_time="$segundos" "$corpus" "$(corpus_da_arvore "$alvo")" >"$log" 2>&1
}

# One line of the summary from a run's log.
resumo() {
  local alvo=$1 status=$2 log="$build/logs/$1.log"
  local execs cov ft corp total velocidade achou lento
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  velocidade=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  # The last status line: "#N  DONE   cov: C ft: F corp: U/S ..." (or the last pulse).
  local linha
  linha=$(grep -E '^#[0-9]+' "$log" | grep -E 'cov: ' | tail -1 || true)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$linha")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$linha")
  corp=$(sed -n 's/.*corp: \([0-9]*\)\/.*/\1/p' <<<"$linha")
  total=$(sed -n 's/.*Loaded 1 modules *(\([0-9]*\) inline 8-bit counters).*/\1/p' "$log" | head -1)
  achou=$(find "$build/achados/$alvo" -type f 2>/dev/null | wc -l)
  # The slowest input, when one took a second or more.
  lento=$(sed -n 's/.*Slowest unit: \([0-9]*\) s.*/\1/p' "$log" | sort -n | tail -1)
  local pct="-"
  if [ -n "$cov" ] && [ -n "$total" ] && [ "$total" -gt 0 ]; then
    pct=$(awk -v c="$cov" -v t="$total" 'BEGIN { printf "%.1f%%", 100 * c / t }')
  fi
  printf '%-14s %14s %9s %8s %8s %8s %7s %8s %6s %s\n' "$alvo" "${execs:--}" "${velocidade:--}" "${cov:--}" \
    "$pct" "${ft:--}" "${corp:--}" "$achou" "${lento:+${lento}s}" "$([ "$status" -eq 0 ] && echo ok || echo "QUEBROU ($log)")"
}

longo() {
  local segundos=$1
  shift
  local alvos=("$@")
  [ ${#alvos[@]} -gt 0 ] || mapfile -t alvos < <(todos_alvos)
  local jobs=${FUZZ_JOBS:-4}
  echo "Fuzzing de ${#alvos[@]} alvos, ${segundos} s cada, ${jobs} por vez (logs em $build/logs)." >&2
  declare -A pid_de status_de
  local alvo em_curso=0
  for alvo in "${alvos[@]}"; do
    while [ "$em_curso" -ge "$jobs" ]; do
      wait -n || true
      em_curso=$(jobs -rp | wc -l)
    done
    longo_um "$alvo" "$segundos" &
    pid_de[$alvo]=$!
    em_curso=$(jobs -rp | wc -l)
  done
  local falhou=0
  for alvo in "${alvos[@]}"; do
    if wait "${pid_de[$alvo]}"; then status_de[$alvo]=0; else status_de[$alvo]=1; falhou=1; fi
  done
  printf '%-14s %14s %9s %8s %8s %8s %7s %8s %6s %s\n' alvo execucoes exec/s cov cov% ft corpus achados lento estado
  for alvo in "${alvos[@]}"; do resumo "$alvo" "${status_de[$alvo]}"; done
  return $falhou
}

case "$modo" in
  curto) [ $# -eq 1 ] || uso; curto "$1" ;;
  longo) [ $# -ge 1 ] || uso; longo "$@" ;;
  *) uso ;;
esac
