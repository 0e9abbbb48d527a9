#!/usr/bin/env bash
# A throwaway PostgreSQL server for the hub's tests and benchmarks: a cluster of its own in
# DIR, listening only on a Unix socket inside DIR (no TCP port, so runs never collide), run
# as the unprivileged user nobody when started as root (the server refuses root).
#
#   postgres_temporario.sh iniciar DIR [--duravel]   starts it; prints the URL of database "postgres"
#   postgres_temporario.sh criar DIR NOME           creates database NOME; prints its URL
#   postgres_temporario.sh parar DIR                stops it and removes DIR
#
# Without --duravel the server skips fsync (tests); the benchmark keeps it. Exit 77 when
# Debian's postgresql package is not installed.
set -euo pipefail

BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1 || true)
if [ -z "$BIN" ] || [ ! -x "$BIN/initdb" ]; then
  echo "PostgreSQL não instalado (pacote postgresql)" >&2
  exit 77
fi

como() {
  if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; else "$@"; fi
}
url() { echo "postgresql:///$2?host=$1&user=oskel"; }

[ $# -ge 2 ] || { echo "uso: $0 iniciar|criar|parar DIR ..." >&2; exit 2; }
acao=$1
DIR=$(realpath -m "$2")
case "$acao" in
  iniciar)
    rapido="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
    # The benchmark keeps fsync, with the WAL room a write-heavy server is given.
    [ "${3:-}" = "--duravel" ] && rapido="-c max_wal_size=8GB -c checkpoint_timeout=15min"
    mkdir -p "$DIR"
    chmod 700 "$DIR"
    [ "$(id -u)" -eq 0 ] && chown 65534:65534 "$DIR"
    como "$BIN/initdb" -D "$DIR/dados" -U oskel -A trust -E UTF8 --locale=C --no-sync >"$DIR/initdb.log" 2>&1 ||
      { cat "$DIR/initdb.log" >&2; exit 1; }
    como "$BIN/pg_ctl" -D "$DIR/dados" -l "$DIR/servidor.log" -w -t 60 \
      -o "-k $DIR -c listen_addresses='' -c max_connections=400 -c shared_buffers=256MB $rapido" start >/dev/null ||
      { cat "$DIR/servidor.log" >&2; exit 1; }
    url "$DIR" postgres
    ;;
  criar)
    [ $# -ge 3 ] || { echo "uso: $0 criar DIR NOME" >&2; exit 2; }
    "$BIN/psql" -qX -h "$DIR" -U oskel -d postgres -c "CREATE DATABASE \"$3\"" >/dev/null
    url "$DIR" "$3"
    ;;
  parar)
    if [ -d "$DIR/dados" ]; then como "$BIN/pg_ctl" -D "$DIR/dados" -m immediate -w stop >/dev/null 2>&1 || true; fi
    rm -rf "$DIR"
    ;;
  *)
    echo "ação desconhecida: $acao" >&2
    exit 2
    ;;
esac
