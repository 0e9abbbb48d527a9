#!/usr/bin/env bash
# A clean Debian 12 with what a .deb depends on, to install the .deb into in tests: made once
# with mmdebstrap from Debian's archive into a cache outside the clone, keyed by the suite,
# the packages it holds and this script's recipe, and unpacked afresh for every run (seconds,
# without the network).
#
#   scripts/debian_limpo.sh PACOTE.deb DESTINO
#
# DESTINO must be an empty folder (or not exist). Needs root (mmdebstrap's root mode, device
# nodes). Cache: $OSKEL_DEBIAN_CACHE, else $XDG_CACHE_HOME/oskel-debian, else ~/.cache/oskel-debian.
set -euo pipefail

DEB=${1:?uso: $0 PACOTE.deb DESTINO}
DESTINO=${2:?uso: $0 PACOTE.deb DESTINO}
CACHE=${OSKEL_DEBIAN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/oskel-debian}
SUITE=bookworm
# Raise when the recipe below changes: the tree is then made again.
RECEITA=1
# Besides the package's own dependencies: systemd, for systemctl --root and systemd-analyze.
EXTRAS=(systemd)

mkdir -p "$CACHE"
exec 9>"$CACHE/.trava"
flock 9 # two runs at once (two clones) wait for each other

pacotes=$({
  dpkg-deb -f "$DEB" Depends | tr ',' '\n' | sed -e 's/(.*)//' -e 's/|.*//' -e 's/[[:space:]]//g'
  printf '%s\n' "${EXTRAS[@]}"
} | grep -v '^$' | sort -u)
chave=$(printf '%s\n' "$SUITE" "$RECEITA" "$pacotes" | sha256sum | cut -c1-16)
arquivo="$CACHE/$SUITE-$chave.tar.zst"

if [ ! -s "$arquivo" ]; then
  echo "debian_limpo: preparando um Debian $SUITE limpo com $(wc -l <<<"$pacotes") pacotes (uma vez; fica em $CACHE)" >&2
  tmp="$CACHE/.$SUITE-$chave.tmp$$.tar.zst"
  trap 'rm -f "$tmp"' EXIT
  mmdebstrap --quiet --mode=root --variant=apt --include="$(paste -sd, <<<"$pacotes")" "$SUITE" "$tmp" \
    "deb http://deb.debian.org/debian $SUITE main" \
    "deb http://deb.debian.org/debian $SUITE-updates main" \
    "deb http://deb.debian.org/debian-security $SUITE-security main" >&2
  mv "$tmp" "$arquivo"
  trap - EXIT
  # Trees of older dependency lists are of no further use.
  find "$CACHE" -maxdepth 1 -name "$SUITE-*.tar.zst" ! -name "$(basename "$arquivo")" -delete
fi

mkdir -p "$DESTINO"
# With the file capabilities (ping's cap_net_raw, which a technician without root scans with).
tar --zstd --numeric-owner --xattrs --xattrs-include='*' -xpf "$arquivo" -C "$DESTINO"
