#!/usr/bin/env bash
# make guia: the technician's guide (docs/guia) as HTML in BUILD/guia, with the window's and
# the hub dashboard's screenshots that make demo took. Runs the demo first when it has not
# run in this build folder (its screenshots need root: the simulated site).
set -euo pipefail
RAIZ="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$RAIZ/build}" && pwd)"
if [ ! -f "$BUILD/demo/capturas.txt" ]; then
  "$RAIZ/scripts/demo.sh" "$BUILD"
fi
/usr/bin/python3 "$RAIZ/scripts/guia.py" "$RAIZ/docs/guia" "$BUILD/demo" "$BUILD/guia"
