#!/usr/bin/env bash
# make bench: builds the simulated site, scans it with our command line (as root and as an
# ordinary user) and with nmap and arp-scan from the same scanner namespace, and prints wall
# time, peak memory, where our time went (the scan's `tempos`) and the ratios against the
# targets. Then the same for a /16 with a few live hosts, a /20 where every address is in
# use (on the scanner's link and behind a router), a /16 where every address is in use, the
# report, and the window.
#
#   scripts/bench.sh [BUILD]
#   OSKEL_BENCH_COMPLETO=1   also nmap -sT -sV beside our full scan (identification on),
#                            which takes minutes on nmap's side
#   OSKEL_BENCH_PARALELO=N   discovery concurrency for the /16 (default 1024)
#   OSKEL_BENCH_NMAP16=1     also nmap -sn on the /16 (slow: many minutes)
#
# Discovery alone and discovery with exactly the 39 known ports go through the scan driver
# (bench/varredura.cpp), since the command line's modes test other port lists; the command
# line itself is measured beside them (`--modo rapido`: discovery and the 16 quick ports)
# and for the full scan. OSKEL_ARGS_RAPIDO and OSKEL_ARGS_COMPLETO change its arguments.
set -euo pipefail
RAIZ="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$RAIZ/build}" && pwd)"
export OSKEL_FALSO="$BUILD/oskel-dispositivo-falso" OSKEL_BENCH_EXE="$BUILD/oskel-scanner" OSKEL_RAIZ="$RAIZ"
export OSKEL_BENCH_DRIVER="$BUILD/bench/bench_varredura" OSKEL_BENCH_DNS_MUDO="$BUILD/bench/bench_dns_mudo"
[ -x "$OSKEL_BENCH_EXE" ] || {
  echo "bench: $OSKEL_BENCH_EXE não existe (rode make build)" >&2
  exit 1
}

echo "== Sítio simulado /24 (tests/integracao/sitio.json) =="
"$RAIZ/scripts/sitio.sh" executar "$RAIZ/tests/integracao/sitio.json" -- "$RAIZ/bench/medir.sh" sitio
echo
echo "== Saúde do sítio: 30 câmeras sob dois gravadores (bench/gerar_sitio_saude.py; meta: menos de 10 s sobre a varredura) =="
TMP_SAUDE=$(mktemp)
python3 "$RAIZ/bench/gerar_sitio_saude.py" >"$TMP_SAUDE"
"$RAIZ/scripts/sitio.sh" executar "$TMP_SAUDE" -- "$RAIZ/bench/medir.sh" saude
rm -f "$TMP_SAUDE"
echo
echo "== /16 com poucos equipamentos (bench/sitio16.json) =="
"$RAIZ/scripts/sitio.sh" executar "$RAIZ/bench/sitio16.json" -- "$RAIZ/bench/medir.sh" grande
echo
TMP_BENCH=$(mktemp -d)
trap 'rm -rf "$TMP_BENCH"' EXIT
"$RAIZ/bench/gerar_sitio.sh" 198.19.0.0/20 16 >"$TMP_BENCH/sitio20.json"
"$RAIZ/bench/gerar_sitio.sh" 198.19.0.0/20 8 roteada >"$TMP_BENCH/sitio20r.json"
echo "== /20 com todos os endereços ativos, no mesmo enlace (bench/gerar_sitio.sh) =="
"$RAIZ/scripts/sitio.sh" executar "$TMP_BENCH/sitio20.json" -- "$RAIZ/bench/medir.sh" cheia e
echo
echo "== /20 com todos os endereços ativos, atrás de um roteador =="
"$RAIZ/scripts/sitio.sh" executar "$TMP_BENCH/sitio20r.json" -- "$RAIZ/bench/medir.sh" cheia f
echo
echo "== Um equipamento que inunda as respostas (bench/sitio_enxurrada.json) =="
jq 'del(.dispositivos[].perfil[].inundacao?)' "$RAIZ/bench/sitio_enxurrada.json" >"$TMP_BENCH/sitio_calmo.json"
export OSKEL_BENCH_REFERENCIA="$TMP_BENCH/referencia_enxurrada"
"$RAIZ/scripts/sitio.sh" executar "$TMP_BENCH/sitio_calmo.json" -- "$RAIZ/bench/medir.sh" enxurrada calma
"$RAIZ/scripts/sitio.sh" executar "$RAIZ/bench/sitio_enxurrada.json" -- "$RAIZ/bench/medir.sh" enxurrada
echo
"$RAIZ/bench/gerar_sitio.sh" 198.19.0.0/16 64 >"$TMP_BENCH/sitio16v.json"
echo "== /16 com todos os endereços ativos (metas: 300 MB; o PDF dela, 500 MB) =="
"$RAIZ/scripts/sitio.sh" executar "$TMP_BENCH/sitio16v.json" -- "$RAIZ/bench/medir.sh" viva16
echo
echo "== Relatório PDF e modelo do documento (300 e 1.000 dispositivos; meta: 1.000 em menos de 5 s e 300 MB) =="
"$BUILD/bench/bench_relatorio"
echo
echo "== Monitor ao vivo e servidor de status local (300 dispositivos, 30 sem resposta; 1.000 clientes com wrk) =="
"$RAIZ/bench/monitor.sh" "$BUILD/bench/bench_monitor"
echo
echo "== Janela (metas: laço de eventos sem pausa de 100 ms numa varredura; 5.000 linhas em menos de 1 s) =="
if [ -x "$BUILD/bench/bench_janela" ]; then
  xvfb-run -a "$BUILD/bench/bench_janela" tabela 2>/dev/null
  "$RAIZ/scripts/sitio.sh" executar "$RAIZ/tests/integracao/sitio.json" -- \
    xvfb-run -a "$BUILD/bench/bench_janela" varredura "$(jq -r .alvo "$RAIZ/tests/integracao/sitio.json")" 2>/dev/null ||
    echo "  varredura pela janela indisponível (o sítio simulado precisa de root)"
else
  echo "  compilado sem a janela (OSKEL_GUI desligado)"
fi
echo
echo "== Oskel Hub: 2.000 locais no SQLite e 20.000 no PostgreSQL, um envio por minuto (metas: painel de 300 equipamentos em menos de 200 ms) =="
"$RAIZ/bench/hub.sh" "$BUILD"
