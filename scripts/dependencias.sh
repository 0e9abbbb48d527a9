#!/usr/bin/env bash
# Installs every Debian package that building, testing and running the project needs.
# Idempotent: asks apt only for what is missing, and does nothing when all is present.
set -euo pipefail

PACOTES=(
  # build
  build-essential cmake pkg-config git
  # libraries
  nlohmann-json3-dev      # device records and every JSON file
  libasio-dev libssl-dev  # async network engine, TLS probes
  libcurl4-openssl-dev    # HTTP client (recorders, hub)
  libcpp-httplib-dev      # fake servers in tests, the hub client's tests
  libmicrohttpd-dev       # servers that face the network (local status server): bounded requests
  libpcre2-dev            # model rules (Unicode \w and \b)
  libc-ares-dev           # reverse names within a deadline
  libutf8proc-dev         # accents and case folding
  zlib1g-dev              # gzip of the vendor base
  libzip-dev zipcmp zipmerge ziptool   # backup archive (its CMake config wants the tools)
  qt6-base-dev qt6-base-dev-tools libqt6svg6 fonts-liberation2 fonts-noto-color-emoji  # window, PDF
  qt6-translations-l10n  # Qt's own texts of the window (context menus, dialogs) in Portuguese
  fonts-symbola           # the window's arrow signs (⭳ ⭱) that the other fonts lack
  libgtest-dev libgmock-dev libbenchmark-dev   # tests, benchmarks
  clang libclang-rt-14-dev                     # fuzz targets (libFuzzer, sanitizers)
  libcli11-dev            # command-line options (header-only)
  # oskel-hub: its storage (SQLite, PostgreSQL and a server for its tests and benchmarks),
  # account passwords (Argon2id), and the dashboard's tests in a real browser
  libsqlite3-dev libpq-dev postgresql libsodium-dev openssl
  chromium chromium-driver python3-selenium
  # the technician's guide: its Markdown built to HTML (make guia)
  cmark-gfm
  # the Windows build: the cross compiler, zlib for it, Debian's sources of the other
  # libraries (scripts/bibliotecas_mingw.sh) and of Qt (scripts/qt_mingw.sh, built with
  # Ninja), Wine and its fonts to run its tests
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev ninja-build wine64 wine fonts-wine
  # the Debian package and the Windows installer, and the clean systems they are tried in
  lintian mmdebstrap zstd bc nsis
  # tools the program and its tests call
  iputils-ping net-tools iproute2 bridge-utils procps psmisc
  nmap arp-scan time poppler-utils xvfb xauth
  util-linux bsdutils passwd  # flock, setpriv, script; groupadd and usermod for the shared data folder
  wrk                     # load on the local status server (make bench)
  # the simulated site: its builder reads JSON; its checks probe with standard tools
  jq curl iputils-arping samba-common-bin openssh-client
  # real servers used by some simulated devices
  openssh-server vsftpd lighttpd samba avahi-daemon avahi-utils
)

falta=()
for p in "${PACOTES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    falta+=("$p")
  fi
done

if [ ${#falta[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "Instalando pacotes que faltam: ${falta[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# The servers must not start on their own: the tests start them inside namespaces.
politica_criada=0
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  politica_criada=1
fi
trap '[ $politica_criada -eq 1 ] && $SUDO rm -f /usr/sbin/policy-rc.d' EXIT
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${falta[@]}"
