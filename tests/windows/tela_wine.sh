#!/usr/bin/env bash
# One X display (Xvfb) for every Wine test of a build folder: Wine's desktop belongs to its
# server (one per prefix), so the tests that share the prefix must share its display too.
#
#   tests/windows/tela_wine.sh iniciar PASTA    starts it; its number goes to PASTA/tela
#   tests/windows/tela_wine.sh parar PASTA      stops it, and Wine's server of WINEPREFIX
#   tests/windows/tela_wine.sh PASTA COMANDO... runs the command on it
set -euo pipefail
case "$1" in
  iniciar)
    pasta=$2
    "$0" parar "$pasta"
    rm -f "$pasta/tela"
    # Detached, its output nowhere: ctest waits for every holder of a test's output.
    setsid Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$pasta/tela.novo" </dev/null >/dev/null 2>&1 &
    echo $! >"$pasta/tela.pid"
    for _ in $(seq 1 100); do
      if [ -s "$pasta/tela.novo" ]; then
        mv "$pasta/tela.novo" "$pasta/tela"
        exit 0
      fi
      sleep 0.1
    done
    echo "Xvfb não subiu" >&2
    exit 1
    ;;
  parar)
    pasta=$2
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
      WINESERVER=$(command -v wineserver || echo /usr/lib/wine/wineserver)
      "$WINESERVER" -k 2>/dev/null || true
    fi
    if [ -s "$pasta/tela.pid" ]; then
      kill "$(cat "$pasta/tela.pid")" 2>/dev/null || true
      rm -f "$pasta/tela.pid" "$pasta/tela"
    fi
    ;;
  *)
    pasta=$1
    shift
    [ -s "$pasta/tela" ] || { echo "sem a tela dos testes (tela_wine.sh iniciar)" >&2; exit 1; }
    DISPLAY=:$(tr -d '\n' <"$pasta/tela")
    export DISPLAY
    exec "$@"
    ;;
esac
