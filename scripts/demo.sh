#!/usr/bin/env bash
set -euo pipefail
echo "Ainda não há demonstração nesta versão." >&2
exit 1
