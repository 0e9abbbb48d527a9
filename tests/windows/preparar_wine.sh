#!/usr/bin/env bash
# Wine's prefix for the Windows tests (WINEPREFIX), with the fonts of a Windows: Debian's Wine
# finds no Tahoma (its window titles, its dialogs) until Wine's own fonts are in the prefix's
# Fonts folder, and no Windows font at all for the PDF: Liberation Sans, metric twin of the
# Arial every Windows has, stands in for it there.
#
#   tests/windows/preparar_wine.sh WINE
set -euo pipefail
WINE=${1:?uso: $0 WINE}
: "${WINEPREFIX:?}"
"$WINE" wineboot --init
"${WINE%/*}/wineserver" -w
fontes="$WINEPREFIX/drive_c/windows/Fonts"
mkdir -p "$fontes"
cp /usr/share/wine/fonts/*.ttf "$fontes/"
cp /usr/share/fonts/truetype/liberation2/LiberationSans-*.ttf "$fontes/"
# A crash prints its backtrace in the test's log instead of opening Wine's crash dialog,
# which nobody would close.
"$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
"${WINE%/*}/wineserver" -w
