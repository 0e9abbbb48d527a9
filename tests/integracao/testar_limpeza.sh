#!/usr/bin/env bash
# The site script leaves nothing behind: after a command that fails, after a site that
# cannot be built, after `criar` + `limpar`, and after its owner was killed (`--orfaos`).
# Needs root; exit 77 without it (1 under CI), as the other site tests.
set -uo pipefail
SITIO="$(cd "$(dirname "$0")/../.." && pwd)/scripts/sitio.sh"
if [ "$(id -u)" -ne 0 ]; then
  [ -n "${CI:-}" ] && {
    echo "ERRO: não é root (CI definido)"
    exit 1
  }
  echo "ignorado: precisa de root"
  exit 77
fi
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
ok=0
falhas=0
confere() {
  if [ "$2" = "$3" ]; then ok=$((ok + 1)); else
    echo "FALHA: $1: esperado '$2', obtido '$3'"
    falhas=$((falhas + 1))
  fi
}
# Everything a run may leave: namespaces, its folder, the scanner's /etc/netns entry.
restos() {
  {
    ip netns list | awk '{print $1}' | grep "^osk-$1-"
    ls -d "/tmp/oskel-sitio/$1" "/etc/netns/osk-$1-scanner" 2>/dev/null
  } | wc -l
}

cat >"$TMP/mini.json" <<'EOF'
{"rede": "198.51.100.0/24", "scanner": {"ip": "198.51.100.250", "mac": "02:00:00:00:00:FA"},
 "dispositivos": [
   {"id": "cam", "ip": "198.51.100.10", "mac": "02:00:00:00:00:0A", "portas": [80],
    "perfil": {"http": [{"porta": 80, "paginas": {"/": {"corpo": "ok"}}}]}},
   {"id": "mudo", "ip": "198.51.100.11", "mac": "02:00:00:00:00:0B", "icmp": false, "portas": []}]}
EOF
# Two services of the profile on one port: the fake cannot start, so the site is never ready.
jq '.dispositivos[0].perfil.tcp = [80]' "$TMP/mini.json" >"$TMP/quebrado.json"

id="l$$"
"$SITIO" executar "$TMP/mini.json" --id "$id" -- sh -c 'ping -c1 -W1 198.51.100.10 >/dev/null && exit 3'
confere "código do comando devolvido" 3 $?
confere "nada sobra depois do comando" 0 "$(restos "$id")"

"$SITIO" executar "$TMP/quebrado.json" --id "${id}b" -- true 2>/dev/null
confere "sítio que não fica pronto falha" 1 $?
confere "nada sobra do sítio que não ficou pronto" 0 "$(restos "${id}b")"

"$SITIO" criar "$TMP/mini.json" --id "${id}c" >/dev/null 2>&1
confere "criar deixa o sítio no ar" 1 "$(ip netns list | awk '{print $1}' | grep -c "^osk-${id}c-scanner$")"
"$SITIO" limpar "${id}c"
confere "limpar remove tudo" 0 "$(restos "${id}c")"

# A run whose owner dies without cleaning up is an orphan for the next run.
setsid "$SITIO" executar "$TMP/mini.json" --id "${id}d" -- sleep 60 >/dev/null 2>&1 &
dono=$!
disown
for _ in $(seq 100); do
  [ -e "/tmp/oskel-sitio/${id}d/sitio.json" ] && ip netns pids "osk-${id}d-scanner" 2>/dev/null | grep -q . && break
  sleep 0.1
done
kill -KILL -- -"$dono" 2>/dev/null
sleep 0.3
confere "dono morto deixa restos" 1 "$([ "$(restos "${id}d")" -gt 0 ] && echo 1 || echo 0)"
"$SITIO" limpar --orfaos 2>/dev/null
confere "limpar --orfaos remove a execução órfã" 0 "$(restos "${id}d")"

echo "limpeza: $ok passed, $falhas failed"
[ "$falhas" -eq 0 ]
