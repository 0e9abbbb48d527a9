#!/usr/bin/env bash
# --documentar of the program as installed (a copy of build-windows/dist) under Wine, beside
# the Linux build's on the same saved scan: the PDF reads back (pdftotext) with every
# device's address, embeds its font and has as many pages as Linux's; bad input gives the
# same message and exit code as on Linux and leaves nothing written. Page 1 of the PDF is kept
# in build-windows/demo/.
#
#   tests/windows/documentar_wine.sh WINE DIST BUILD_LINUX
set -uo pipefail
WINE=${1:?uso: $0 WINE DIST BUILD_LINUX}
DIST=${2:?}
LINUX=${3:?}
DEMO=$(dirname "$DIST")/demo
if [ ! -x "$LINUX/oskel-scanner" ]; then
  echo "sem a compilação Linux em $LINUX (make build): nada com que comparar" >&2
  exit 77
fi
tmp=$(mktemp -d)
trap '[ -n "${OSKEL_GUARDAR:-}" ] && echo "$tmp" || rm -rf "$tmp"' EXIT
falhas=0
falhou() { echo "FALHOU: $*" >&2; falhas=$((falhas + 1)); }

# Each program in a portable folder of its own, with the same company data.
cp -r "$DIST" "$tmp/windows"
mkdir -p "$tmp/linux"
cp "$LINUX/oskel-scanner" "$tmp/linux/"
cp -rL "$LINUX/data" "$tmp/linux/data"
for lado in windows linux; do
  printf '%s' '{"empresa": "Segurança Tec", "cnpj": "11.222.333/0001-44", "tecnico": "Márcia"}' >"$tmp/$lado/empresa.json"
done

# A site of 150 devices: several pages, a conflict, accents in names.
{
  printf '{"alvo": "10.20.0.0/24", "dispositivos": ['
  for i in $(seq 1 150); do
    [ "$i" -gt 1 ] && printf ','
    printf '{"ip": "10.20.0.%d", "mac": "A414371200%02X", "tipo": "Câmera IP", "apelido": "Câmera %d — Portão", "porta_web": 80}' \
      "$i" "$i" "$i"
  done
  printf '], "conflitos": [{"tipo": "IP duplicado", "ip": "10.20.0.7", "macs": ["A41437120007", "A41437120099"]}]}'
} >"$tmp/varredura.json"
printf '{"dispositivos": [' >"$tmp/ruim.json"
printf '{"coisa": 1}' >"$tmp/outro.json"
printf 'x' >"$tmp/arquivo"

# Runs one side from a work folder of its own holding the same inputs, so that the messages
# (which name the files as given) can be compared as they are.
rodar() {
  local lado=$1
  shift
  local trabalho="$tmp/trabalho-$lado"
  rm -rf "$trabalho"
  mkdir -p "$trabalho"
  cp "$tmp"/*.json "$tmp/arquivo" "$trabalho/"
  if [ "$lado" = windows ]; then
    (cd "$trabalho" && timeout 180 "$WINE" "$tmp/windows/oskel-scanner.exe" "$@" >saida.txt 2>erros.txt)
  else
    # The host's fonts for the Linux build (the tests' fontconfig hides them from Wine only).
    (cd "$trabalho" && env -u FONTCONFIG_FILE timeout 180 "$tmp/linux/oskel-scanner" "$@" >saida.txt 2>erros.txt)
  fi
  echo $? >"$trabalho/codigo"
  tr -d '\r' <"$trabalho/erros.txt" >"$trabalho/mensagens.txt"
}

rodar windows --documentar varredura.json --pdf rede.pdf --cliente "Condomínio Sol"
rodar linux --documentar varredura.json --pdf rede.pdf --cliente "Condomínio Sol"
w="$tmp/trabalho-windows"
l="$tmp/trabalho-linux"
[ "$(cat "$w/codigo")" = 0 ] || falhou "--documentar saiu com $(cat "$w/codigo"): $(cat "$w/mensagens.txt")"
grep -q "^PDF salvo: rede.pdf$" "$w/mensagens.txt" || falhou "sem 'PDF salvo': $(cat "$w/mensagens.txt")"
if [ -s "$w/rede.pdf" ]; then
  texto=$(pdftotext -layout "$w/rede.pdf" -)
  for i in $(seq 1 150); do
    grep -qw "10\.20\.0\.$i" <<<"$texto" || falhou "o PDF não mostra 10.20.0.$i"
  done
  for trecho in "Segurança Tec" "Condomínio Sol" "Márcia" "IP duplicado" "Câmera 150 — Portão"; do
    grep -qF "$trecho" <<<"$texto" || falhou "o PDF não mostra '$trecho'"
  done
  paginas_w=$(pdfinfo "$w/rede.pdf" | awk '/^Pages:/{print $2}')
  paginas_l=$(pdfinfo "$l/rede.pdf" | awk '/^Pages:/{print $2}')
  [ "$paginas_w" -ge 3 ] && [ "$paginas_w" = "$paginas_l" ] ||
    falhou "páginas: $paginas_w no Windows, $paginas_l no Linux"
  # The font is in the file (Arial on a Windows, its stand-in Liberation Sans under Wine).
  pdffonts "$w/rede.pdf" | awk 'NR > 2' >"$tmp/fontes.txt"
  awk '$(NF-4) == "yes" && $1 ~ /^(Arial|LiberationSans)/ {ok=1} END {exit !ok}' "$tmp/fontes.txt" || falhou "fonte não embutida: $(cat "$tmp/fontes.txt")"
  mkdir -p "$DEMO"
  pdftoppm -r 80 -png -f 1 -l 1 "$w/rede.pdf" "$DEMO/documentar_wine"
else
  falhou "nenhum PDF gravado"
fi

# Bad input: the same code and message on both systems; nothing written, the input intact.
casos=(
  "--documentar ruim.json --pdf x.pdf"
  "--documentar outro.json --pdf x.pdf"
  "--documentar nao_existe.json --pdf x.pdf"
  "--documentar varredura.json --pdf arquivo/x.pdf"
  "--documentar varredura.json --csv arquivo/x.csv"
)
for caso in "${casos[@]}"; do
  read -ra args <<<"$caso"
  rodar windows "${args[@]}"
  rodar linux "${args[@]}"
  [ "$(cat "$w/codigo")" = "$(cat "$l/codigo")" ] && [ "$(cat "$w/codigo")" != 0 ] ||
    falhou "$caso: código $(cat "$w/codigo") no Windows, $(cat "$l/codigo") no Linux"
  # The first words of the message, up to the reason the system gave.
  primeira() { head -1 "$1" | sed 's/: [^:]*$//'; }
  [ "$(primeira "$w/mensagens.txt")" = "$(primeira "$l/mensagens.txt")" ] && [ -s "$w/mensagens.txt" ] ||
    falhou "$caso: mensagens diferem:
  Windows: $(cat "$w/mensagens.txt")
  Linux:   $(cat "$l/mensagens.txt")"
  [ ! -e "$w/x.pdf" ] && [ ! -e "$w/arquivo/x.pdf" ] || falhou "$caso: gravou um PDF"
  cmp -s "$w/varredura.json" "$tmp/varredura.json" && cmp -s "$w/arquivo" "$tmp/arquivo" || falhou "$caso: mudou a entrada"
done

[ $falhas -eq 0 ] && echo "documentar sob Wine: ok"
exit $((falhas > 0))
