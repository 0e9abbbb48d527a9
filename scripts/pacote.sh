#!/usr/bin/env bash
# make pacote: the Debian package of a build folder, and lintian on it (any error fails).
# Prints the package's path.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
DESTINO="$BUILD/pacotes"
versao=$(sed -n 's/^project(OskelScanner VERSION \([0-9.]*\).*/\1/p' "$RAIZ/CMakeLists.txt")
deb="$DESTINO/oskel-scanner_${versao}_amd64.deb"
rm -f "$deb"
# The technician's guide the package ships, built from docs/guia with the screenshots of this
# build's last make demo (without it, or with pictures it lacks, the pages say where they go).
GUIA="$BUILD/pacote/guia"
/usr/bin/python3 "$RAIZ/scripts/guia.py" "$RAIZ/docs/guia" "$BUILD/demo" "$GUIA" --sem-imagens >&2
(cd "$BUILD" && cpack --config CPackConfig.cmake -B "$DESTINO" >"$DESTINO.log" 2>&1) || {
  cat "$DESTINO.log" >&2
  exit 1
}
# Errors fail; warnings are shown. Lintian needs no rights: as root it runs as nobody, on a
# copy where nobody can read it (the clone may sit in root's home).
if [ "$(id -u)" -eq 0 ]; then
  copia=$(mktemp -d)
  trap 'rm -rf "$copia"' EXIT
  chmod 755 "$copia"
  cp "$deb" "$copia/"
  chmod 644 "$copia/$(basename "$deb")"
  (cd "$copia" && setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$copia" \
    lintian --fail-on error --tag-display-limit 0 "$copia/$(basename "$deb")") >&2
else
  lintian --fail-on error --tag-display-limit 0 "$deb" >&2
fi
echo "$deb"
