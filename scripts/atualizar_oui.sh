#!/usr/bin/env bash
# Regenerates data/oui.dat.gz from the current IEEE registry listings (npm package oui-data).
# Needs npm; run from the project root after `make build`. Commit the new file afterwards.
set -euo pipefail
BUILD=${1:-build}
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
FERRAMENTA="$RAIZ/$BUILD/tools/gerar_oui"
[ -x "$FERRAMENTA" ] || { echo "Rode 'make build' antes: falta $FERRAMENTA" >&2; exit 1; }
command -v npm >/dev/null || { echo "É preciso o npm para baixar a lista do registro IEEE." >&2; exit 1; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
(cd "$TMP" && npm pack --silent oui-data >/dev/null && tar xzf oui-data-*.tgz)
"$FERRAMENTA" "$TMP/package/index.json" "$RAIZ/data/oui.dat.gz"
