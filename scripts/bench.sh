#!/usr/bin/env bash
set -euo pipefail
echo "Ainda não há benchmarks nesta versão." >&2
exit 1
