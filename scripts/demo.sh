#!/usr/bin/env bash
# make demo: builds the simulated site (tests/integracao/sitio.json), scans it with the command
# line from the scanner's namespace, and writes the site's documentation into BUILD/demo/:
#   rede_demo.pdf            the PDF report (company header, client, summary, conflicts,
#                            devices, free addresses, access credentials)
#   dispositivos_rede.csv    the CSV list
#   varredura.json           the scan itself (--json)
#   paginas/pagina-N.png     every page of the PDF as an image, to look at
#   janela/*.png             the window under Xvfb after a scan of the site by a click (the scan
#                            tab, the editor, the details window, the recorder view) and after a
#                            whole visit (rescan with a moved device, PDF, live monitor with a
#                            device down, import and merge, backup restored elsewhere, a rescan
#                            of part of the network, a stopped rescan, the recorder groups after
#                            a rescan): every tab, the changes, merge and free-address windows
#                            and every box; and the window at 150 % on a 1600×1000 screen
#   hub/*.png                the oskel-hub dashboard in Chromium while the real agent pairs
#                            with it on the site (tests/hub/painel_no_sitio.py)
#   capturas.txt             every picture above, one path a line: the technician's guide
#                            (docs/guia, make guia) shows them, and the demo fails when the
#                            guide names one it did not make
# The scanner runs as a portable copy in BUILD/demo/programa, whose data folder holds the
# demo's company data, the technician's names for a few devices and the site's history, so
# nothing of your own data folder is read or changed.
# Without root (no network namespaces) the documentation is made from a scan of the same site
# saved earlier (scripts/demo/varredura_exemplo.json).
set -euo pipefail
RAIZ="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="$(cd "${1:-$RAIZ/build}" && pwd)"
SITIO="$RAIZ/tests/integracao/sitio.json"
SAIDA="$BUILD/demo"
PROGRAMA="$SAIDA/programa"
export OSKEL_FALSO="$BUILD/oskel-dispositivo-falso"

rm -rf "$SAIDA"
mkdir -p "$PROGRAMA" "$SAIDA/paginas"
cp "$BUILD/oskel-scanner" "$PROGRAMA/"
ln -s "$RAIZ/data" "$PROGRAMA/data"
: >"$PROGRAMA/portable.txt"

cat >"$PROGRAMA/empresa.json" <<'JSON'
{
  "empresa": "Segurança Tec Instalações Ltda",
  "cnpj": "12.345.678/0001-90",
  "telefone_empresa": "(11) 4002-8922",
  "email_empresa": "contato@segurancatec.com.br",
  "logo": "",
  "tecnico": "Marcos Vinícius"
}
JSON

# What the technician typed on earlier visits, by MAC: names, places and logins of a few devices.
jq '
  def chave: ascii_upcase | gsub("[^0-9A-F]"; "");
  def mac($id): .dispositivos[] | select(.id == $id) | .mac | chave;
  {
    (mac("cam-hik-1")): {apelido: "Câmera portaria", local: "Guarita — entrada", obs: "",
                         atualizado: "02/03/2025 09:40"},
    (mac("cam-hik-2")): {apelido: "Câmera garagem <G1>", local: "Subsolo & rampa", obs: "lente 2.8 mm",
                         atualizado: "02/03/2025 09:41"},
    (mac("nvr-hik")): {apelido: "NVR principal", local: "Rack da administração", obs: "",
                       usuario: "admin", senha: "Rack@2025", atualizado: "02/03/2025 09:42"},
    (mac("interfone")): {apelido: "Porteiro do portão social", local: "Portão social", obs: "",
                         usuario: "admin", senha: "888888", atualizado: "02/03/2025 09:43"}
  }
' "$SITIO" >"$PROGRAMA/dispositivos.json"

# The site's history as the last visit left it, so the report shows the devices gone since.
jq '
  def chave: if (.mac // "") != "" then (.mac | ascii_upcase) else "IP:" + .ip end;
  {(.rede): ([.historico[] | {key: chave, value: .}] | from_entries)}
' "$SITIO" >"$PROGRAMA/historico.json"

CLIENTE="$(jq -r .nome "$SITIO")"
ALVO="$(jq -r .alvo "$SITIO")"
DOCUMENTOS=(--pdf "$SAIDA/rede_demo.pdf" --csv "$SAIDA/dispositivos_rede.csv" --cliente "$CLIENTE" --credenciais)

rc=0
"$RAIZ/scripts/sitio.sh" executar "$SITIO" -- "$PROGRAMA/oskel-scanner" --varrer "$ALVO" --modo completo \
  --json "$SAIDA/varredura.json" "${DOCUMENTOS[@]}" || rc=$?
if [ "$rc" -eq 77 ]; then
  echo "demo: sem namespaces de rede (precisa de root); documentando a varredura salva do mesmo sítio." >&2
  cp "$RAIZ/scripts/demo/varredura_exemplo.json" "$SAIDA/varredura.json"
  "$PROGRAMA/oskel-scanner" --documentar "$SAIDA/varredura.json" "${DOCUMENTOS[@]}"
elif [ "$rc" -ne 0 ]; then
  exit "$rc"
fi

pdftoppm -r 80 -png "$SAIDA/rede_demo.pdf" "$SAIDA/paginas/pagina"

# The window inside the site (the window's end-to-end tests, told where to leave their
# screenshots).
JANELA_MSG="  janela:  $SAIDA/janela/"
if [ ! -x "$BUILD/oskel_testes_janela_sitio" ]; then
  JANELA_MSG="  janela:  sem capturas (compilado sem a janela ou sem os testes)"
elif [ "$rc" -eq 77 ]; then
  JANELA_MSG="  janela:  sem capturas (o sítio simulado precisa de root)"
else
  OSKEL_CAPTURAS="$SAIDA/janela" "$RAIZ/scripts/sitio.sh" executar "$SITIO" -- \
    xvfb-run -a "$BUILD/oskel_testes_janela_sitio" >"$SAIDA/janela.log" 2>&1 ||
    JANELA_MSG="  janela:  a varredura pela janela falhou (veja $SAIDA/janela.log)"
fi
# The window at 150 % on a 1600×1000 screen (no site needed).
if [ -x "$BUILD/tests/oskel_testes_gui" ] && command -v xvfb-run >/dev/null; then
  mkdir -p "$SAIDA/janela"
  OSKEL_CAPTURAS="$SAIDA/janela" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=1.5 xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$BUILD/tests/oskel_testes_gui" --gtest_filter=JanelaTeste.JanelaCabeNaTelaENadaSeCobre >>"$SAIDA/janela.log" 2>&1 ||
    JANELA_MSG="  janela:  a janela a 150 % falhou (veja $SAIDA/janela.log)"
fi
# The hub dashboard while the real agent pairs with it on the site (the hub's end-to-end test,
# told where to leave its screenshots).
HUB_MSG="  hub:     $SAIDA/hub/"
if [ ! -x "$BUILD/oskel-hub" ]; then
  HUB_MSG="  hub:     sem capturas (oskel-hub não compilado)"
elif [ "$rc" -eq 77 ]; then
  HUB_MSG="  hub:     sem capturas (o sítio simulado precisa de root)"
else
  OSKEL_SAIDA="$SAIDA/hub" OSKEL_HUB_EXE="$BUILD/oskel-hub" OSKEL_EXECUTAVEL="$BUILD/oskel-scanner" \
    OSKEL_FONTE="$RAIZ" OSKEL_TUNEL="$BUILD/oskel-tunel" \
    "$RAIZ/scripts/sitio.sh" executar "$SITIO" -- "$RAIZ/tests/hub/painel_no_sitio.py" >"$SAIDA/hub.log" 2>&1 ||
    HUB_MSG="  hub:     o painel no sítio falhou (veja $SAIDA/hub.log)"
fi

(cd "$SAIDA" && { find janela hub paginas -name '*.png' 2>/dev/null || true; } | LC_ALL=C sort) >"$SAIDA/capturas.txt"
GUIA_MSG="  guia:    todas as imagens do guia foram geradas"
if [ "$JANELA_MSG" != "  janela:  $SAIDA/janela/" ]; then
  GUIA_MSG="  guia:    imagens do guia não conferidas (sem as capturas da janela)"
elif ! /usr/bin/python3 "$RAIZ/tests/guia/conferir_guia.py" --fonte "$RAIZ" --so-imagens \
  --capturas "$SAIDA/capturas.txt" >"$SAIDA/guia.log" 2>&1; then
  GUIA_MSG="  guia:    faltam imagens que o guia mostra (veja $SAIDA/guia.log)"
fi

echo
echo "Demonstração em $SAIDA:"
echo "  PDF:     $SAIDA/rede_demo.pdf ($(pdfinfo "$SAIDA/rede_demo.pdf" | awk '/^Pages:/ {print $2}') página(s))"
echo "  CSV:     $SAIDA/dispositivos_rede.csv"
echo "  páginas: $SAIDA/paginas/"
echo "$JANELA_MSG"
echo "$HUB_MSG"
echo "$GUIA_MSG"
case "$GUIA_MSG" in *faltam*) cat "$SAIDA/guia.log" >&2; exit 1 ;; esac
