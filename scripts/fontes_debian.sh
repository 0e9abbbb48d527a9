# shellcheck shell=bash
# Debian's source packages for the MinGW builds (scripts/bibliotecas_mingw.sh and
# scripts/qt_mingw.sh source this file): the versions the Linux build uses, fetched with
# Debian's patches.

versao_instalada() { dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null; }

# A version as a folder name: the epoch's colon and Debian's "~" and "+" kept out.
nome_pasta() { tr ':~+' '_._' <<<"$1"; }

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo

apt_com_espera() {
  local i
  for i in $(seq 1 60); do
    if $SUDO apt-get -o DPkg::Lock::Timeout=60 "$@"; then return 0; fi
    echo "apt ocupado; tentando de novo ($i)" >&2
    sleep 5
  done
  return 1
}

# A deb-src entry for the Debian archive, added once when the archive offers no source of
# package $1 (apt-get source needs it).
fontes_prontas=0
garantir_deb_src() {
  [ $fontes_prontas -eq 1 ] && return
  local arquivo=/etc/apt/sources.list.d/oskel-fontes.sources
  if ! apt-cache showsrc --only-source "$1" 2>/dev/null | grep -q '^Version:'; then
    if [ ! -e "$arquivo" ]; then
      local codinome
      codinome=$(. /etc/os-release && echo "$VERSION_CODENAME")
      printf '%s\n' \
        "Types: deb-src" "URIs: http://deb.debian.org/debian" \
        "Suites: $codinome $codinome-updates" "Components: main" \
        "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" "" \
        "Types: deb-src" "URIs: http://deb.debian.org/debian-security" \
        "Suites: $codinome-security" "Components: main" \
        "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" | $SUDO tee "$arquivo" >/dev/null
    fi
    apt_com_espera update -qq
  fi
  fontes_prontas=1
}

# The versions of source package $1 worth having, best first: the one the Linux build uses
# (its -dev package $2), then those the archive offers, newest first (the mirror may no
# longer serve the installed one).
versoes_candidatas() {
  versao_instalada "$2"
  echo
  apt-cache showsrc --only-source "$1" 2>/dev/null | awk '/^Version:/{print $2}' | sort -V -r
}

# Fetches and unpacks (with Debian's patches) one of the candidate versions of source
# package $1 (-dev package $2) in the current folder; prints the version and the folder it
# unpacked into.
baixar_fonte() {
  local fonte=$1 dev=$2 versao
  garantir_deb_src "$fonte"
  while read -r versao; do
    [ -n "$versao" ] || continue
    if apt-get source -qq "$fonte=$versao" >>registro-apt.log 2>&1; then
      echo "$versao $(find . -mindepth 1 -maxdepth 1 -type d | head -1)"
      return 0
    fi
    find . -mindepth 1 -maxdepth 1 -type d -exec rm -rf {} +
  done < <(versoes_candidatas "$fonte" "$dev" | awk '!visto[$0]++')
  cat registro-apt.log >&2
  echo "mingw: nenhuma versão de $fonte pôde ser baixada" >&2
  return 1
}
