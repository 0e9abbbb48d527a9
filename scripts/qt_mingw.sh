#!/usr/bin/env bash
# Qt 6 for the Windows build: qtbase cross-built for mingw-w64 (posix threads) from Debian's own
# source package, the same version as the Linux build's qt6-base-dev, with Debian's host Qt
# tools (moc, rcc, uic) doing the host's part. Only what the program uses: Core, Gui and
# Widgets as DLLs, the Windows and offscreen platform plugins, the JPEG and ICO image formats
# (PNG is inside Gui), the Windows style. Cached like scripts/bibliotecas_mingw.sh's libraries:
# one prefix outside the clone, keyed by the source version, the compiler's version and this
# script's recipe; a rerun finds it in seconds, without the network.
#
#   scripts/qt_mingw.sh SAIDA.cmake
#
# writes SAIDA.cmake with the prefix and the host tools (cmake/mingw-w64.cmake reads it).
# Cache: $OSKEL_MINGW_CACHE, else $XDG_CACHE_HOME/oskel-mingw, else ~/.cache/oskel-mingw.
set -euo pipefail
cd "$(dirname "$0")/.."

SAIDA=${1:?uso: $0 SAIDA.cmake}
CACHE=${OSKEL_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/oskel-mingw}
JOBS=${JOBS:-4}
[ "$JOBS" -gt 4 ] && JOBS=4
TRIPLO=x86_64-w64-mingw32
FONTE=qt6-base
DEV=qt6-base-dev
# Raise when the recipe below changes: Qt is then built again.
RECEITA=1

mkdir -p "$CACHE"
exec 9>"$CACHE/.trava"
flock 9  # two builds at once (two clones) wait for each other

COMPILADOR=$($TRIPLO-gcc-posix -dumpfullversion)
MULTIARCH=$(gcc -print-multiarch)
HOST_CMAKE=/usr/lib/$MULTIARCH/cmake
if [ ! -e "$HOST_CMAKE/Qt6HostInfo/Qt6HostInfoConfig.cmake" ] || [ ! -x /usr/lib/qt6/libexec/moc ]; then
  echo "faltam as ferramentas Qt do sistema (qt6-base-dev, qt6-base-dev-tools; scripts/dependencias.sh as instala)" >&2
  exit 1
fi

# shellcheck source=scripts/fontes_debian.sh
. scripts/fontes_debian.sh

# The compilers for Qt's own build (Qt's -xplatform does not name them). It stays in the
# prefix: the installed qt.toolchain.cmake loads it by this absolute path.
escrever_toolchain() {
  cat >"$1" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $TRIPLO-gcc-posix)
set(CMAKE_CXX_COMPILER $TRIPLO-g++-posix)
set(CMAKE_RC_COMPILER $TRIPLO-windres)
set(CMAKE_AR $TRIPLO-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB $TRIPLO-gcc-ranlib-posix CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/$TRIPLO)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
EOF
}

# Shared DLLs; every third-party piece bundled (zlib, libpng, libjpeg, FreeType for the
# offscreen platform's fonts, HarfBuzz, PCRE2), so no mingw DLL but the compiler's runtime
# is needed. Debian's repacked source has no wintab: no tablet events.
receita() {
  local fonte=$1 destino=$2
  escrever_toolchain "$destino/toolchain-mingw.cmake"
  PKG_CONFIG_LIBDIR=/nenhum PKG_CONFIG_PATH="" cmake -S "$fonte" -B "$fonte/build-mingw" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$destino/toolchain-mingw.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$destino" -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE" \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_pkg_config=OFF -DFEATURE_zstd=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF \
    -DFEATURE_freetype=ON -DFEATURE_harfbuzz=ON -DFEATURE_png=ON -DFEATURE_jpeg=ON -DFEATURE_ico=ON \
    -DFEATURE_gif=OFF -DFEATURE_icu=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DINPUT_opengl=no \
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_testlib=OFF \
    -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_androiddeployqt=OFF -DFEATURE_windeployqt=OFF \
    -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF -DFEATURE_textodfwriter=OFF
  cmake --build "$fonte/build-mingw" -j "$JOBS"
  cmake --install "$fonte/build-mingw"
  # What was built, checked: a missing plugin would only show when the program starts.
  local falta=0 f
  for f in bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll plugins/platforms/qwindows.dll \
    plugins/platforms/qoffscreen.dll plugins/imageformats/qjpeg.dll plugins/imageformats/qico.dll \
    plugins/styles/qwindowsvistastyle.dll; do
    [ -e "$destino/$f" ] || { echo "mingw: falta $f no Qt construído" >&2; falta=1; }
  done
  return $falta
}

pasta_cache() { echo "$CACHE/$FONTE-$(nome_pasta "$1")-gcc$COMPILADOR-r$RECEITA"; }

if [ -z "$(versao_instalada "$DEV")" ]; then
  echo "falta o pacote $DEV (scripts/dependencias.sh o instala)" >&2
  exit 1
fi
destino=""
while read -r versao; do
  if [ -n "$versao" ] && [ -e "$(pasta_cache "$versao")/.pronto" ]; then
    destino=$(pasta_cache "$versao")
    break
  fi
done < <(versoes_candidatas "$FONTE" "$DEV")
if [ -z "$destino" ]; then
  inicio=$(date +%s)
  trabalho=$(mktemp -d "$CACHE/tmp.XXXXXX")
  if ! baixado=$(cd "$trabalho" && baixar_fonte "$FONTE" "$DEV"); then
    rm -rf "$trabalho"
    exit 1
  fi
  read -r versao pasta <<<"$baixado"
  destino=$(pasta_cache "$versao")
  echo "mingw: construindo Qt ($FONTE $versao; uma vez, fica em $CACHE; cerca de 20 min em 2 núcleos)" >&2
  rm -rf "$destino"
  mkdir -p "$destino"
  if ! receita "$trabalho/$pasta" "$destino" >"$trabalho/registro.log" 2>&1; then
    tail -40 "$trabalho/registro.log" >&2
    echo "mingw: falhou a construção do Qt (o registro inteiro está em $trabalho/registro.log)" >&2
    rm -rf "$destino"
    exit 1
  fi
  rm -rf "$trabalho"
  touch "$destino/.pronto"
  echo "mingw: Qt pronto em $(($(date +%s) - inicio)) s" >&2
fi

mkdir -p "$(dirname "$SAIDA")"
{
  echo "# Written by scripts/qt_mingw.sh: Qt for mingw, and Debian's host Qt for moc, rcc and uic."
  echo "set(OSKEL_MINGW_QT_PREFIXO \"$destino\")"
  echo "set(QT_HOST_PATH \"/usr\")"
  echo "set(QT_HOST_PATH_CMAKE_DIR \"$HOST_CMAKE\")"
} >"$SAIDA.novo"
if cmp -s "$SAIDA.novo" "$SAIDA"; then rm "$SAIDA.novo"; else mv "$SAIDA.novo" "$SAIDA"; fi
