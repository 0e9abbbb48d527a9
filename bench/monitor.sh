#!/usr/bin/env bash
# The live monitor's figures for make bench, in a network namespace of this run's own (so
# every packet stays in it): 270 devices that answer (addresses on its loopback) and 30
# that do not (behind a link whose far end answers nothing). Passes as root and as an
# ordinary user, with the echo answered and ignored, then the local status server under
# 1,000 wrk clients.
#
#   bench/monitor.sh BUILD/bench/bench_monitor
set -euo pipefail
EXE="$(cd "$(dirname "${1:?uso: bench/monitor.sh BUILD/bench/bench_monitor}")" && pwd)/$(basename "$1")"
if [ "$(id -u)" -ne 0 ]; then
  echo "  indisponível: precisa de root (namespace de rede próprio)"
  exit 0
fi
if [ "${OSKEL_BENCH_NS:-}" != 1 ]; then
  OSKEL_BENCH_NS=1 exec unshare --net "$0" "$@"
fi

TMP=$(mktemp -d)
segurando=""
trap '[ -n "$segurando" ] && kill "$segurando" 2>/dev/null; sysctl -qw net.ipv4.icmp_echo_ignore_all=0; rm -rf "$TMP"' EXIT
{
  echo "link set lo up"
  echo "link add mudo0 type veth peer name mudo1"
  echo "link set mudo0 up"
  echo "link set mudo1 up"
  echo "addr add 10.98.9.1/24 dev mudo0"
  for i in $(seq 0 269); do echo "addr add 10.98.$((i / 250)).$((i % 250 + 1))/32 dev lo"; done
} >"$TMP/rede"
ip -batch "$TMP/rede"
# A copy an ordinary user may run.
cp "$EXE" "$TMP/bench_monitor"
chmod 755 "$TMP" "$TMP/bench_monitor"
comum() { setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all env -i PATH=/usr/bin:/bin "$@"; }

echo "  300 dispositivos, 30 sem resposta; uma checagem espera até 1 s pelo eco e 0,7 s por porta TCP"
echo "  (uma após a outra seriam 30 × (1 s + 12 × 0,7 s) = 282 s por passagem só nos 30 sem resposta)"
"$TMP/bench_monitor" passagens "passagem, root, eco respondido"
comum "$TMP/bench_monitor" passagens "passagem, usuário comum (ping do sistema)"
sysctl -qw net.ipv4.icmp_echo_ignore_all=1
"$TMP/bench_monitor" porta80 &
segurando=$!
for _ in $(seq 50); do (: </dev/tcp/10.98.0.1/80) 2>/dev/null && break || sleep 0.1; done
"$TMP/bench_monitor" passagens "passagem, root, eco ignorado (achados por TCP)"
comum "$TMP/bench_monitor" passagens "passagem, usuário comum, eco ignorado"
kill "$segurando"
segurando=""
sysctl -qw net.ipv4.icmp_echo_ignore_all=0
echo
echo "  servidor local (/status com os 300 dispositivos):"
"$TMP/bench_monitor" servidor
