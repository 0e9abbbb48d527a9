#!/usr/bin/env bash
# Lays out the Windows program as it is installed (build-windows/dist/, what the installer
# packs): the executable, every DLL it needs, found by walking the imports of the executable
# and of each DLL and plugin in turn (objdump -p), the plugins of the Qt modules it uses, Qt's
# Portuguese texts, qt.conf and data/. A DLL that is neither ours to ship nor one that
# Windows itself has stops the layout, so a missing DLL shows here and not on a PC.
#
#   scripts/dist_windows.sh EXECUTAVEL DIST PREFIXO_QT DATA
set -euo pipefail

EXE=${1:?uso: $0 EXECUTAVEL DIST PREFIXO_QT DATA}
DIST=${2:?}
QT=${3:?}
DATA=${4:?}
TRIPLO=x86_64-w64-mingw32
# Windows' own DLLs, as Wine ships them (the api-ms-win sets are Windows' too).
SISTEMA=/usr/lib/$(gcc -print-multiarch)/wine/x86_64-windows
TRADUCOES=/usr/share/qt6/translations

# The plugin folders a Qt module loads from: the platform and the image formats for Gui,
# the styles for Widgets.
declare -A PLUGINS=([qt6gui.dll]="platforms imageformats" [qt6widgets.dll]="styles")

novo="$DIST.novo"
rm -rf "$novo"
mkdir -p "$novo"

importadas() { $TRIPLO-objdump -p "$1" | awk '/DLL Name:/{print $3}'; }

# Where a DLL we ship comes from: Qt's bin/, else the compiler's runtime folders.
origem() {
  local nome=$1 caminho
  if [ -e "$QT/bin/$nome" ]; then echo "$QT/bin/$nome"; return; fi
  caminho=$($TRIPLO-gcc-posix -print-file-name="$nome")
  if [ "$caminho" != "$nome" ] && [ -e "$caminho" ]; then readlink -f "$caminho"; fi
}

declare -A visto=()
pendentes=()
copiar() {  # ARQUIVO PASTA_NO_DIST
  local destino="$novo/$2/$(basename "$1")"
  mkdir -p "$novo/$2"
  # The PE header's date is the source file's: the same input gives the same bytes.
  SOURCE_DATE_EPOCH=$(stat -c %Y "$1") $TRIPLO-strip --strip-unneeded -o "$destino" "$1"
  pendentes+=("$destino")
}

copiar "$EXE" .
while [ ${#pendentes[@]} -gt 0 ]; do
  arquivo=${pendentes[0]}
  pendentes=("${pendentes[@]:1}")
  while read -r dll; do
    chave=${dll,,}
    [ -n "${visto[$chave]:-}" ] && continue
    visto[$chave]=1
    fonte=$(origem "$dll")
    if [ -n "$fonte" ]; then
      copiar "$fonte" .
      for tipo in ${PLUGINS[$chave]:-}; do
        for plugin in "$QT/plugins/$tipo"/*.dll; do copiar "$plugin" "$tipo"; done
      done
    elif [ -e "$SISTEMA/$chave" ] || [[ $chave == api-ms-win-* || $chave == ext-ms-* ]]; then
      :  # Windows has it
    else
      echo "dist: $(basename "$arquivo") importa $dll, que não está no Qt, no compilador nem no Windows" >&2
      rm -rf "$novo"
      exit 1
    fi
  done < <(importadas "$arquivo")
done

# Qt's own texts (context menus, dialog buttons) in Portuguese; .qm files are the same on
# every system.
if [ -e "$TRADUCOES/qtbase_pt_BR.qm" ]; then
  mkdir -p "$novo/translations"
  cp "$TRADUCOES/qtbase_pt_BR.qm" "$novo/translations/"
fi
# The plugin folders sit beside the executable; Qt is told so, and where its texts are.
printf '%s\r\n' "[Paths]" "Prefix = ." "Plugins = ." "Translations = translations" >"$novo/qt.conf"
cp -rL "$DATA" "$novo/data"

rm -rf "$DIST"
mv "$novo" "$DIST"
