#!/usr/bin/env bash
# make pacote: the Debian packages of a build folder (oskel-scanner and, when the hub is built,
# oskel-hub), and lintian on each (any error fails). Prints their paths, one a line, the
# scanner's first.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-build}" && pwd)
DESTINO="$BUILD/pacotes"
versao=$(sed -n 's/^project(OskelScanner VERSION \([0-9.]*\).*/\1/p' "$RAIZ/CMakeLists.txt")
debs=("$DESTINO/oskel-scanner_${versao}_amd64.deb")
if grep -q '^OSKEL_HUB:BOOL=ON' "$BUILD/CMakeCache.txt"; then
  debs+=("$DESTINO/oskel-hub_${versao}_amd64.deb")
fi
rm -f "${debs[@]}"
# The technician's guide the package ships, built from docs/guia with the screenshots of this
# build's last make demo (without it, or with pictures it lacks, the pages say where they go).
GUIA="$BUILD/pacote/guia"
/usr/bin/python3 "$RAIZ/scripts/guia.py" "$RAIZ/docs/guia" "$BUILD/demo" "$GUIA" --sem-imagens >&2
(cd "$BUILD" && cpack --config CPackConfig.cmake -B "$DESTINO" >"$DESTINO.log" 2>&1) || {
  cat "$DESTINO.log" >&2
  exit 1
}
for deb in "${debs[@]}"; do
  [ -s "$deb" ] || {
    cat "$DESTINO.log" >&2
    echo "pacote: o CPack não gerou $deb" >&2
    exit 1
  }
done
# Errors fail; warnings are shown. Lintian needs no rights: as root it runs as nobody, on a
# copy where nobody can read it (the clone may sit in root's home).
if [ "$(id -u)" -eq 0 ]; then
  copia=$(mktemp -d)
  trap 'rm -rf "$copia"' EXIT
  chmod 755 "$copia"
  cp "${debs[@]}" "$copia/"
  chmod 644 "$copia"/*.deb
  (cd "$copia" && setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$copia" \
    lintian --fail-on error --tag-display-limit 0 "$copia"/*.deb) >&2
else
  lintian --fail-on error --tag-display-limit 0 "${debs[@]}" >&2
fi
printf '%s\n' "${debs[@]}"
