#!/usr/bin/env bash
# The third-party libraries of the Windows build, built for mingw-w64 from Debian's own
# source packages (the same versions as the Linux build's -dev packages), each into a
# prefix of its own in a cache outside the clone, keyed by its source version, the
# compiler's version and this script's recipe. A library already in the cache is not
# touched, so a rerun takes seconds and needs no network; a fresh machine builds each once.
#
#   scripts/bibliotecas_mingw.sh SAIDA.cmake
#
# writes SAIDA.cmake with the list of prefixes (cmake/mingw-w64.cmake reads it).
# Cache: $OSKEL_MINGW_CACHE, else $XDG_CACHE_HOME/oskel-mingw, else ~/.cache/oskel-mingw.
set -euo pipefail
cd "$(dirname "$0")/.."
RAIZ=$PWD

SAIDA=${1:?uso: $0 SAIDA.cmake}
CACHE=${OSKEL_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/oskel-mingw}
JOBS=${JOBS:-4}
[ "$JOBS" -gt 4 ] && JOBS=4
TRIPLO=x86_64-w64-mingw32
TOOLCHAIN=$RAIZ/cmake/mingw-w64.cmake
# Raise when a recipe below changes: every library is then built again.
RECEITA=1

mkdir -p "$CACHE"
exec 9>"$CACHE/.trava"
flock 9  # two builds at once (two clones) wait for each other

COMPILADOR=$($TRIPLO-gcc-posix -dumpfullversion)

# Source package and the host's -dev package that fixes its version.
declare -A DEV=(
  [openssl]=libssl-dev
  [curl]=libcurl4-openssl-dev
  [pcre2]=libpcre2-dev
  [utf8proc]=libutf8proc-dev
  [libzip]=libzip-dev
  [googletest]=libgtest-dev
  [cpp-httplib]=libcpp-httplib-dev
  [c-ares]=libc-ares-dev
  [libmicrohttpd]=libmicrohttpd-dev
)
FONTES=(openssl curl pcre2 utf8proc libzip googletest cpp-httplib)
# c-ares only once the build uses it (the reverse lookups within a deadline).
if grep -qiE 'c-ares|libcares' "$RAIZ/cmake/dependencias.cmake"; then FONTES+=(c-ares); fi
# libmicrohttpd likewise (the servers that face the network).
if grep -qi 'libmicrohttpd' "$RAIZ/cmake/dependencias.cmake"; then FONTES+=(libmicrohttpd); fi

# shellcheck source=scripts/fontes_debian.sh
. "$RAIZ/scripts/fontes_debian.sh"

cmake_mingw() {
  local fonte=$1 destino=$2
  shift 2
  cmake -S "$fonte" -B "$fonte/build-mingw" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$destino" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@"
  cmake --build "$fonte/build-mingw" -j "$JOBS"
  cmake --install "$fonte/build-mingw"
}

# ---- one recipe per library: build from $1 into the prefix $2 ---------------------

receita_openssl() {
  (cd "$1" && ./Configure mingw64 no-shared no-tests no-module --cross-compile-prefix=$TRIPLO- \
      --prefix="$2" --libdir=lib &&
    make -j "$JOBS" build_libs && make install_dev)
}

# Schannel: Windows' own TLS and certificate store, so the hub's certificate is checked
# against the system's authorities without a CA file shipped beside the program.
receita_curl() {
  cmake_mingw "$1" "$2" -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DBUILD_CURL_EXE=OFF \
    -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DENABLE_UNIX_SOCKETS=OFF -DCURL_USE_LIBPSL=OFF
}

receita_pcre2() {
  cmake_mingw "$1" "$2" -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_UNICODE=ON
}

receita_utf8proc() {
  cmake_mingw "$1" "$2" -DUTF8PROC_ENABLE_TESTING=OFF
  # Its CMake build installs no .pc file; the Linux build finds it by pkg-config.
  mkdir -p "$2/lib/pkgconfig"
  printf '%s\n' "prefix=$2" 'Name: libutf8proc' 'Description: UTF-8 processing' 'Version: 2' \
    'Libs: -L${prefix}/lib -lutf8proc' 'Cflags: -I${prefix}/include -DUTF8PROC_STATIC' >"$2/lib/pkgconfig/libutf8proc.pc"
}

receita_libzip() {
  cmake_mingw "$1" "$2" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_COMMONCRYPTO=OFF -DBUILD_TOOLS=OFF \
    -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

receita_googletest() {
  cmake_mingw "$1" "$2" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# Debian's binary package splits the header into a compiled library; the source holds
# the single header, which needs no build at all.
receita_cpp-httplib() {
  mkdir -p "$2/include" "$2/lib/pkgconfig"
  cp "$1/httplib.h" "$2/include/"
  printf '%s\n' "prefix=$2" 'Name: cpp-httplib' 'Description: HTTP library' 'Version: 0' \
    'Libs: -lcrypt32 -lws2_32' 'Cflags: -I${prefix}/include -DCPPHTTPLIB_OPENSSL_SUPPORT' >"$2/lib/pkgconfig/cpp-httplib.pc"
}

# 1.18's inet_net_pton.c wants the BIND sizes that mingw's headers lack.
receita_c-ares() {
  cmake_mingw "$1" "$2" -DCMAKE_C_FLAGS="-DINADDRSZ=4 -DIN6ADDRSZ=16 -DINT16SZ=2" -DCARES_STATIC=ON -DCARES_SHARED=OFF -DCARES_BUILD_TOOLS=OFF -DCARES_BUILD_TESTS=OFF
}

# GNU's own build: Windows' threads ("auto" picks them; a forced "w32" is never checked for
# and fails) and sockets (WSAPoll, so no 64-socket select), no TLS (the Windows agent serves
# its status in plain HTTP), nothing but the library.
receita_libmicrohttpd() {
  (cd "$1" && ./configure --host=$TRIPLO CC=$TRIPLO-gcc-posix AR=$TRIPLO-gcc-ar-posix RANLIB=$TRIPLO-gcc-ranlib-posix \
      --prefix="$2" --libdir="$2/lib" --enable-static --disable-shared --with-threads=auto --disable-https \
      --disable-doc --disable-examples --disable-curl --disable-nls &&
    make -j "$JOBS" -C src/microhttpd && make -C src/microhttpd install && make -C src/include install &&
    make install-pkgconfigDATA)
}

# ---- the header-only libraries, from the host's Debian packages ----------------------

cabecalhos() {
  local chave
  chave=$(nome_pasta "asio-$(versao_instalada libasio-dev)-json-$(versao_instalada nlohmann-json3-dev)-cli11-$(versao_instalada libcli11-dev)")
  local destino="$CACHE/cabecalhos-$chave-r$RECEITA"
  if [ ! -e "$destino/.pronto" ]; then
    rm -rf "$destino"
    mkdir -p "$destino/include" "$destino/share/cmake"
    ln -s /usr/include/asio.hpp /usr/include/asio /usr/include/nlohmann /usr/include/CLI "$destino/include/"
    # Copied, not linked: the config finds its headers relative to where it lies.
    cp -r /usr/share/cmake/nlohmann_json /usr/share/cmake/CLI11 "$destino/share/cmake/"
    touch "$destino/.pronto"
  fi
  echo "$destino"
}

# ---- main -------------------------------------------------------------------------

pasta_cache() { echo "$CACHE/$1-$(nome_pasta "$2")-gcc$COMPILADOR-r$RECEITA"; }

prefixos=()
for fonte in "${FONTES[@]}"; do
  if [ -z "$(versao_instalada "${DEV[$fonte]}")" ]; then
    echo "falta o pacote ${DEV[$fonte]} (scripts/dependencias.sh o instala)" >&2
    exit 1
  fi
  destino=""
  while read -r versao; do
    if [ -n "$versao" ] && [ -e "$(pasta_cache "$fonte" "$versao")/.pronto" ]; then
      destino=$(pasta_cache "$fonte" "$versao")
      break
    fi
  done < <(versoes_candidatas "$fonte" "${DEV[$fonte]}")
  if [ -z "$destino" ]; then
    inicio=$(date +%s)
    trabalho=$(mktemp -d "$CACHE/tmp.XXXXXX")
    if ! baixado=$(cd "$trabalho" && baixar_fonte "$fonte" "${DEV[$fonte]}"); then
      rm -rf "$trabalho"
      exit 1
    fi
    read -r versao pasta <<<"$baixado"
    destino=$(pasta_cache "$fonte" "$versao")
    echo "mingw: construindo $fonte $versao (uma vez; fica em $CACHE)" >&2
    # Installed where it stays (.pc files hold their prefix); only .pronto makes it count.
    rm -rf "$destino"
    if ! "receita_$fonte" "$trabalho/$pasta" "$destino" >"$trabalho/registro.log" 2>&1; then
      tail -30 "$trabalho/registro.log" >&2
      echo "mingw: falhou a construção de $fonte (o registro inteiro está em $trabalho/registro.log)" >&2
      rm -rf "$destino"
      exit 1
    fi
    rm -rf "$trabalho"
    touch "$destino/.pronto"
    echo "mingw: $fonte pronto em $(($(date +%s) - inicio)) s" >&2
  fi
  prefixos+=("$destino")
done
prefixos+=("$(cabecalhos)")

mkdir -p "$(dirname "$SAIDA")"
{
  echo "# Written by scripts/bibliotecas_mingw.sh: the prefixes of the mingw libraries."
  echo "set(OSKEL_MINGW_PREFIXOS"
  printf '  "%s"\n' "${prefixos[@]}"
  echo ")"
} >"$SAIDA.novo"
# Unchanged content keeps its date, so CMake does not reconfigure for nothing.
if cmp -s "$SAIDA.novo" "$SAIDA"; then rm "$SAIDA.novo"; else mv "$SAIDA.novo" "$SAIDA"; fi
