#!/usr/bin/env bash
# Opens the window when there is a display; otherwise points to the command line.
set -euo pipefail
BUILD=${1:-build}
EXE="$BUILD/oskel-scanner"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Sem tela disponível (DISPLAY não definido): a janela não pode abrir aqui."
  echo "Use a linha de comando:"
  echo
  exec "$EXE" --ajuda
fi
exec "$EXE"
