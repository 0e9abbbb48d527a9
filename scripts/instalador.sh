#!/usr/bin/env bash
# make instalador: the Windows installer, BUILD_WINDOWS/OskelScanner-<versão>-instalador.exe,
# made with NSIS from what BUILD_WINDOWS/dist holds (the program as installed). A build without
# dist/ (the command line alone) gets one laid out here from the executable and data/.
#
#   scripts/instalador.sh [BUILD_WINDOWS] [DIST]
#
# Prints the installer's path.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-build-windows}" && pwd)
DIST=${2:-$BUILD/dist}
versao=$(sed -n 's/.*VERSAO = "\([0-9.]*\)".*/\1/p' "$RAIZ/src/core/base/versao.hpp")
SAIDA="$BUILD/OskelScanner-$versao-instalador.exe"
TRABALHO="$BUILD/instalador"
mkdir -p "$TRABALHO"

if [ ! -d "$DIST" ]; then
  DIST="$TRABALHO/dist"
  rm -rf "$DIST"
  mkdir -p "$DIST"
  cp "$BUILD/oskel-scanner.exe" "$DIST/"
  cp -rL "$RAIZ/data" "$DIST/data"
fi
[ -f "$DIST/oskel-scanner.exe" ] || {
  echo "instalador: $DIST não tem oskel-scanner.exe" >&2
  exit 1
}

# The technician's guide, as guia/ beside the program (the window's Ajuda opens it there),
# built from docs/guia with the screenshots of the Linux build's last make demo
# ($OSKEL_LINUX_BUILD, by default build/; without it the pages say where the pictures go).
/usr/bin/python3 "$RAIZ/scripts/guia.py" "$RAIZ/docs/guia" "${OSKEL_LINUX_BUILD:-$RAIZ/build}/demo" "$DIST/guia" \
  --sem-imagens >&2

# What the uninstaller removes: exactly what was installed, files first, then the folders from
# the deepest (never a folder the technician chose with other things in it).
nsis() { sed -e 's/\$/$$/g' -e 's#/#\\#g'; }
{
  (cd "$DIST" && find . -type f | sed 's#^\./##' | sort) | nsis | sed 's/.*/  Delete "$INSTDIR\\&"/'
  (cd "$DIST" && find . -mindepth 1 -type d | sed 's#^\./##' | sort -r) | nsis | sed 's/.*/  RMDir "$INSTDIR\\&"/'
} >"$TRABALHO/arquivos.nsh"

makensis -INPUTCHARSET UTF8 -V2 -DVERSAO="$versao" -DDIST="$DIST" -DSAIDA="$SAIDA" \
  -DICONE="$RAIZ/data/icone.ico" -DARQUIVOS="$TRABALHO/arquivos.nsh" "$RAIZ/packaging/windows/instalador.nsi" >&2
echo "$SAIDA"
