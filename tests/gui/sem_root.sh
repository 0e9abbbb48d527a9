#!/usr/bin/env bash
# Runs a command as an ordinary user (nobody), as a technician runs the window: root is
# needed to drop to it, so without root this is a skip (77).
set -euo pipefail
[ "$(id -u)" -eq 0 ] || { echo "ignorado: é preciso ser root para rodar como outro usuário" >&2; exit 77; }
export HOME=/tmp XDG_RUNTIME_DIR=
exec setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all "$@"
