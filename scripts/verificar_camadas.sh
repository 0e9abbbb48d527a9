#!/usr/bin/env bash
# Fails when a core folder includes one above it, when the core includes Qt, when the
# platform layer includes the core, or when a POSIX header is included outside the Linux
# platform layer. The order is the order of the layers: each folder may
# use the ones before it, never one after it.
set -euo pipefail
cd "$(dirname "$0")/.."

CAMADAS=(base rede identificacao conhecimento varredura analise documentacao monitoramento saude agente)

posicao() {
  local i
  for i in "${!CAMADAS[@]}"; do
    [ "${CAMADAS[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

falhas=0
for pasta in src/core/*/; do
  pasta=$(basename "$pasta")
  nivel=$(posicao "$pasta")
  if [ "$nivel" -lt 0 ]; then
    echo "src/core/$pasta: pasta fora da lista de camadas (scripts/verificar_camadas.sh)"
    falhas=1
    continue
  fi
  while IFS=: read -r arquivo _ inclui; do
    alvo=$(sed -E 's#.*"core/([a-z0-9_]+)/.*#\1#' <<<"$inclui")
    nivel_alvo=$(posicao "$alvo")
    if [ "$nivel_alvo" -lt 0 ] || [ "$nivel_alvo" -gt "$nivel" ]; then
      echo "$arquivo: $pasta não pode incluir core/$alvo ($inclui)"
      falhas=1
    fi
  done < <(grep -rnE '#include "core/' "src/core/$pasta" || true)
done

# The hub a company runs itself stands on the core's base only, never on the scanner.
if [ -d src/hub ] && grep -rnE '#include "(core/[a-z0-9_]+|pdf|gui|app)/' src/hub | grep -vE '#include "core/base/'; then
  echo "src/hub usa só core/base (e a plataforma), nunca o scanner"
  falhas=1
fi
if grep -rnE '#include <Q[A-Za-z]+|#include <qt' src/core src/hub; then
  echo "o núcleo não inclui Qt"
  falhas=1
fi
if grep -rnE '#include "(core|pdf|gui|app)/' src/plataforma; then
  echo "a camada de plataforma não inclui o resto do programa"
  falhas=1
fi
# POSIX lives in the Linux platform layer only, so the rest builds for Windows as it is
# (the tests and the benchmarks, which run on Linux only, may drive POSIX processes and
# sockets themselves).
POSIX='unistd|fcntl|poll|pwd|grp|signal|spawn|dlfcn|termios|netdb|ifaddrs|dirent|sched|syslog|strings|libgen|glob|fnmatch|wordexp|semaphore|mqueue|utime|sys/[a-z_/]+|arpa/[a-z_]+|netinet/[a-z_]+|net/[a-z_]+|linux/[a-z_]+'
if grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($POSIX)\.h>" src tools --include='*.cpp' --include='*.hpp' --include='*.h' |
  grep -v '^src/plataforma/linux/'; then
  echo "cabeçalhos POSIX só em src/plataforma/linux/ (o resto compila também para Windows)"
  falhas=1
fi
if [ $falhas -eq 0 ]; then echo "camadas em ordem: ${CAMADAS[*]}; hub só sobre core/base; POSIX só em plataforma/linux"; fi
exit $falhas
