#!/usr/bin/env bash
# The measurements of scripts/bench.sh, run inside the site's scanner namespace
# (OSKEL_SITIO describes the site). `medir.sh sitio` measures the /24, `medir.sh grande`
# the /16. Every figure is wall time and peak resident memory from /usr/bin/time; a scan's
# JSON adds where its time went (`tempos`).
set -uo pipefail
DESC="${OSKEL_SITIO:?rode por scripts/bench.sh}"
ALVO=$(jq -r '.alvo // .rede' "$DESC")
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
chmod 711 "$TMP"  # the ordinary account's runs reach their own folders in it
CONHECIDAS="21,22,23,25,53,80,81,88,110,135,139,143,443,445,515,554,631,1723,1883,1900,2000,3306,3389,5000,5060,5357,5900,8000,8080,8443,8899,9000,9100,34567,37777,49152,4370,8090,9922"
read -ra ARGS_RAPIDO <<<"${OSKEL_ARGS_RAPIDO:---modo rapido}"
read -ra ARGS_COMPLETO <<<"${OSKEL_ARGS_COMPLETO:---modo completo}"
DRIVER="${OSKEL_BENCH_DRIVER:-}"

# A fresh copy of our executable per run: its folder is its data folder, so no run's
# history changes the next one.
nosso() {
  local pasta="$TMP/prog-$RANDOM$RANDOM"
  mkdir -p "$pasta"
  cp "$OSKEL_BENCH_EXE" "$pasta/oskel-scanner"
  ln -s "$OSKEL_RAIZ/data" "$pasta/data"
  : >"$pasta/portable.txt"
  echo "$pasta/oskel-scanner"
}

# A copy that an ordinary account (nobody) owns, with a home of its own beside it;
# "${SEM_ROOT[@]}" HOME=… EXE runs it as that account. Without root the site's namespace
# opens it no ICMP socket (its ping_group_range is the stock "1 0") and no packet socket, as
# on a technician's machine without rights: echoes through the system's ping, duplicates
# through the system's arping.
NINGUEM=65534
nosso_sem_root() {
  local exe
  exe=$(nosso)
  mkdir -p "$(dirname "$exe")/casa"
  chown -R "$NINGUEM:$NINGUEM" "$(dirname "$exe")"
  echo "$exe"
}
SEM_ROOT=(setpriv --reuid "$NINGUEM" --regid "$NINGUEM" --clear-groups env)
# The scan driver the same way: a copy the ordinary account owns, with the resources beside it.
driver_sem_root() {
  local pasta="$TMP/driver-$RANDOM$RANDOM"
  mkdir -p "$pasta/casa"
  cp "$DRIVER" "$pasta/bench_varredura"
  ln -s "$OSKEL_RAIZ/data" "$pasta/data"
  chown -R "$NINGUEM:$NINGUEM" "$pasta"
  echo "$pasta/bench_varredura"
}

# medir CHAVE RÓTULO COMANDO...: runs it, keeps its standard output in $TMP/CHAVE.out and
# prints "RÓTULO  tempo s  memória MB"; the figures stay in $TMP/CHAVE.t.
medir() {
  local chave="$1" rotulo="$2" seg kb
  shift 2
  if /usr/bin/time -f '%e %M' -o "$TMP/$chave.t" "$@" >"$TMP/$chave.out" 2>"$TMP/$chave.err"; then
    read -r seg kb <"$TMP/$chave.t"
    printf '  %-46s %8.2f s  %7.1f MB\n' "$rotulo" "$seg" "$(awk -v k="$kb" 'BEGIN{print k/1024}')"
  else
    echo "0 0" >"$TMP/$chave.t"
    printf '  %-46s indisponível: %s\n' "$rotulo" "$(grep -v '^Command exited' "$TMP/$chave.err" | tail -n 2 | tr '\n' ' ')"
  fi
}
tempo() { cut -d' ' -f1 "$TMP/$1.t"; }
memoria_mb() { awk '{print $2/1024}' "$TMP/$1.t"; }
# razao A B: A/B with two decimals, "-" when either is missing.
razao() { awk -v a="$1" -v b="$2" 'BEGIN{ if (a > 0 && b > 0) printf "%.2f", a / b; else printf "-" }'; }
meta() { # meta TEXTO CONDIÇÃO(awk, sobre a e b) A B
  local ok
  ok=$(awk -v a="$3" -v b="$4" "BEGIN{ if (a <= 0 || b <= 0) print \"?\"; else if ($2) print \"ok\"; else print \"NÃO\" }")
  printf '  meta: %-62s [%s]\n' "$1" "$ok"
}
meta_contagem() { # meta_contagem TEXTO ACHADOS TOTAL: at least 80 % found
  local ok
  ok=$(awk -v a="$2" -v b="$3" 'BEGIN{ if (b <= 0) print "?"; else if (a >= 0.8 * b) print "ok"; else print "NÃO" }')
  printf '  meta: %-62s [%s]\n' "$1" "$ok"
}
vivos_nosso() {
  local n
  n=$(jq -r '[.dispositivos[] | select(.vivo == true)] | length' "$1" 2>/dev/null)
  echo "${n:-?}"
}
vivos_nmap() { grep -c 'Status: Up' "$1" 2>/dev/null || echo "?"; }
vivos_arpscan() { grep -cE '^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+[[:space:]]' "$1" 2>/dev/null || echo "?"; }
# A scan's `tempos` (its JSON): where the time went.
tempos() {
  jq -r '.tempos // empty | "  tempos: 1ª passada \(.descoberta_s // "-") s, repasses \((.repasses_s // []) | map(tostring + " s") | join(", ") | if . == "" then "nenhum" else . end), descoberta até \(.descoberta_fim_s // "-") s\(if .duplicados_s then ", IP duplicado (arping) \(.duplicados_s) s" else "" end); portas \(.portas.inicio_s // "-")–\(.portas.fim_s // "-") s; identificação \(.identificacao.inicio_s // "-")–\(.identificacao.fim_s // "-") s (\(.identificacao.dispositivos // 0)); mais lento \(.mais_lento.ip // "-") \(.mais_lento.s // "-") s (portas \(.mais_lento.portas_s // "-") s\(if .mais_lento.tecnica then ", técnica mais lenta \(.mais_lento.tecnica) \(.mais_lento.tecnica_s) s" else "" end)); total \(.total_s) s"' "$1" 2>/dev/null
}
tempo_json() { jq -r "$2 // 0" "$1" 2>/dev/null || echo 0; }

sitio() {
  local exe
  echo "(a) descoberta de $ALVO"
  medir a_nosso "nosso: só descoberta (driver)" "$DRIVER" descoberta "$ALVO"
  tempos "$TMP/a_nosso.out"
  exe=$(driver_sem_root)
  medir a_nosso_u "nosso sem privilégio: só descoberta (driver)" "${SEM_ROOT[@]}" HOME="$(dirname "$exe")/casa" "$exe" descoberta "$ALVO"
  tempos "$TMP/a_nosso_u.out"
  medir a_nmap "nmap -sn (root)" nmap -n -sn "$ALVO" -oG -
  medir a_nmapu "nmap -sn --unprivileged" nmap -n -sn --unprivileged "$ALVO" -oG -
  medir a_arpscan "arp-scan (root)" arp-scan -q -I eth0 "$ALVO"
  echo "  vivos: nosso $(vivos_nosso "$TMP/a_nosso.out"), nosso sem privilégio $(vivos_nosso "$TMP/a_nosso_u.out"), nmap $(vivos_nmap "$TMP/a_nmap.out"), nmap sem privilégio $(vivos_nmap "$TMP/a_nmapu.out"), arp-scan $(vivos_arpscan "$TMP/a_arpscan.out") (o arp-scan não conta o próprio scanner)"
  echo "  razão nosso / nmap -sn: $(razao "$(tempo a_nosso)" "$(tempo a_nmap)"); nosso / arp-scan: $(razao "$(tempo a_nosso)" "$(tempo a_arpscan)"); nosso sem privilégio / nmap --unprivileged: $(razao "$(tempo a_nosso_u)" "$(tempo a_nmapu)")"
  meta "descoberta ≤ 1,5 × nmap -sn (root)" "a <= 1.5 * b" "$(tempo a_nosso)" "$(tempo a_nmap)"
  meta "descoberta do /24 em menos de 0,6 s (root)" "a < 0.6" "$(tempo a_nosso)" 1
  meta "descoberta do /24 em menos de 0,6 s (sem privilégio)" "a < 0.6" "$(tempo a_nosso_u)" 1

  echo "(b) descoberta + as 39 portas conhecidas"
  local hosts
  hosts=$(awk '/Status: Up/{print $2}' "$TMP/a_nmap.out" | tr '\n' ',' | sed 's/,$//')
  medir b_nosso "nosso: descoberta + 39 portas (driver)" "$DRIVER" portas "$ALVO"
  exe=$(nosso)
  medir b_cli "nosso: --varrer ${ARGS_RAPIDO[*]} (16 portas)" "$exe" --varrer "$ALVO" "${ARGS_RAPIDO[@]}" --json -
  tempos "$TMP/b_cli.out"
  exe=$(nosso_sem_root)
  medir b_cli_u "nosso sem privilégio: o mesmo" "${SEM_ROOT[@]}" HOME="$(dirname "$exe")/casa" "$exe" --varrer "$ALVO" "${ARGS_RAPIDO[@]}" --json -
  tempos "$TMP/b_cli_u.out"
  echo "  vivos: com root $(vivos_nosso "$TMP/b_cli.out"), sem privilégio $(vivos_nosso "$TMP/b_cli_u.out"); razão sem privilégio / root: $(razao "$(tempo b_cli_u)" "$(tempo b_cli)")"
  meta "sem privilégio ≤ 1,3 × root (varredura rápida)" "a <= 1.3 * b" "$(tempo b_cli_u)" "$(tempo b_cli)"
  medir b_nmap "nmap -sT -Pn (39 portas, hosts vivos)" nmap -n -sT -Pn -p "$CONHECIDAS" ${hosts//,/ } -oG -
  local soma
  soma=$(awk -v a="$(tempo a_nmap)" -v b="$(tempo b_nmap)" 'BEGIN{print a + b}')
  echo "  nmap -sn + nmap -sT: ${soma} s; razão nosso / (nmap -sn + -sT): $(razao "$(tempo b_nosso)" "$soma")"
  meta "descoberta + 39 portas < nmap -sn + nmap -sT" "a < b" "$(tempo b_nosso)" "$soma"

  completo "$hosts"
  dns_mudo
}

# (g) The full scan with the site's resolver (a closed port: refused at once) and again with
# a DNS server that never answers (bench_dns_mudo on 127.0.0.1:53, named in the scanner
# namespace's resolv.conf with the system's own waits): reverse names must not hold the scan.
dns_mudo() {
  local exe pid conf="/etc/netns/osk-${OSKEL_SITIO_ID:?}-scanner/resolv.conf"
  echo "(g) varredura completa com um servidor DNS que nunca responde"
  exe=$(nosso)
  medir g_normal "nosso: --varrer ${ARGS_COMPLETO[*]} (DNS recusa)" "$exe" --varrer "$ALVO" "${ARGS_COMPLETO[@]}" --json -
  cp "$conf" "$TMP/resolv.conf"
  "${OSKEL_BENCH_DNS_MUDO:?}" >"$TMP/dns_mudo.out" 2>&1 &
  pid=$!
  for _ in $(seq 1 50); do
    grep -q pronto "$TMP/dns_mudo.out" && break
    sleep 0.1
  done
  printf 'nameserver 127.0.0.1\n' >"$conf"  # the same file as this namespace's /etc/resolv.conf
  exe=$(nosso)
  medir g_mudo "nosso: --varrer ${ARGS_COMPLETO[*]} (DNS mudo)" "$exe" --varrer "$ALVO" "${ARGS_COMPLETO[@]}" --json -
  cat "$TMP/resolv.conf" >"$conf"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "  vivos: $(vivos_nosso "$TMP/g_normal.out") e $(vivos_nosso "$TMP/g_mudo.out"); nomes: $(jq '[.dispositivos[] | select(.nome != "")] | length' "$TMP/g_normal.out") e $(jq '[.dispositivos[] | select(.nome != "")] | length' "$TMP/g_mudo.out")"
  meta "com DNS mudo até 2 s além da varredura normal" "a <= b + 2" "$(tempo g_mudo)" "$(tempo g_normal)"
}

# (h) One camera that floods its answers to the mDNS questions (8 KB replies whose records
# all point into one long run of labels) and to WS-Discovery, for 4 s each: alone, and as
# the only device of its /24 (so the multicast ONVIF probe hears the flood as well).
# `enxurrada calma` measures the same camera without the flood and keeps the times in
# $OSKEL_BENCH_REFERENCIA for the run with it.
enxurrada() {
  local exe ip ref="${OSKEL_BENCH_REFERENCIA:-}" calma="${1:-}"
  ip=$(jq -r '.dispositivos[0].ip' "$DESC")
  if [ "$calma" = calma ]; then echo "(h) a mesma câmera sem inundar (referência)"; else
    echo "(h) um equipamento que inunda as respostas de mDNS e WS-Discovery"
  fi
  exe=$(nosso)
  medir h_um "nosso: --varrer $ip ${ARGS_COMPLETO[*]}" "$exe" --varrer "$ip" "${ARGS_COMPLETO[@]}" --json -
  exe=$(nosso)
  medir h_rede "nosso: --varrer $ALVO ${ARGS_COMPLETO[*]}" "$exe" --varrer "$ALVO" "${ARGS_COMPLETO[@]}" --json -
  for chave in h_um h_rede; do
    echo "  $chave: nome e modelo: $(jq -r --arg ip "$ip" '[.dispositivos[] | select(.ip == $ip) | .nome, .modelo] | join(" / ")' "$TMP/$chave.out" 2>/dev/null)"
  done
  if [ "$calma" = calma ]; then
    [ -n "$ref" ] && echo "$(tempo h_um) $(tempo h_rede)" >"$ref"
    return
  fi
  local ref_um=0 ref_rede=0
  [ -n "$ref" ] && [ -s "$ref" ] && read -r ref_um ref_rede <"$ref"
  meta "o equipamento sozinho até 2 s além do mesmo sem inundar" "a <= b + 2" "$(tempo h_um)" "$ref_um"
  meta "a rede dele até 2 s além da mesma sem inundar" "a <= b + 2" "$(tempo h_rede)" "$ref_rede"
  meta "o equipamento sozinho com menos de 100 MB" "a < 100" "$(memoria_mb h_um)" 1
  meta "a rede dele com menos de 100 MB" "a < 100" "$(memoria_mb h_rede)" 1
}

# (i) A /16 where every address is in use: the command line's quick scan with its JSON (as root
# and without privilege), then with its PDF report.
viva16() {
  local exe n esperados
  n="${OSKEL_BENCH_PARALELO_VIVA:-4096}"
  esperados=$(jq '[.dispositivos[] | (.ips_extras | length) + 1] | add + 1' "$DESC")
  echo "(i) $ALVO com todos os $esperados endereços ativos, --paralelo $n"
  exe=$(nosso)
  medir i_json "nosso: --varrer ${ARGS_RAPIDO[*]} --json" "$exe" --varrer "$ALVO" "${ARGS_RAPIDO[@]}" --paralelo "$n" --json "$TMP/i.json"
  echo "  vivos: $(jq '[.dispositivos[] | select(.vivo == true)] | length' "$TMP/i.json" 2>/dev/null) de $esperados; JSON de $(du -m "$TMP/i.json" 2>/dev/null | cut -f1) MB"
  tempos "$TMP/i.json"
  exe=$(nosso_sem_root)
  medir i_json_u "nosso sem privilégio: o mesmo" "${SEM_ROOT[@]}" HOME="$(dirname "$exe")/casa" "$exe" --varrer "$ALVO" "${ARGS_RAPIDO[@]}" --paralelo "$n" --json "$(dirname "$exe")/i.json"
  echo "  vivos: $(jq '[.dispositivos[] | select(.vivo == true)] | length' "$(dirname "$exe")/i.json" 2>/dev/null) de $esperados; razão sem privilégio / root: $(razao "$(tempo i_json_u)" "$(tempo i_json)")"
  tempos "$(dirname "$exe")/i.json"
  meta "/16 de equipamentos vivos sem privilégio em menos de 5 min" "a < 300" "$(tempo i_json_u)" 1
  meta "/16 de equipamentos vivos sem privilégio com menos de 300 MB" "a < 300" "$(memoria_mb i_json_u)" 1
  exe=$(nosso)
  medir i_pdf "nosso: --varrer ${ARGS_RAPIDO[*]} --pdf" "$exe" --varrer "$ALVO" "${ARGS_RAPIDO[@]}" --paralelo "$n" --pdf "$TMP/i.pdf"
  echo "  PDF de $(du -m "$TMP/i.pdf" 2>/dev/null | cut -f1) MB, $(pdfinfo "$TMP/i.pdf" 2>/dev/null | awk '/^Pages:/{print $2}') páginas"
  meta "/16 de equipamentos vivos com menos de 300 MB" "a < 300" "$(memoria_mb i_json)" 1
  meta "o PDF dela com menos de 500 MB" "a < 500" "$(memoria_mb i_pdf)" 1
}

# (d) identification on, root and unprivileged, with its breakdown; with OSKEL_BENCH_COMPLETO=1
# also against nmap's version detection on the same ports and hosts (minutes on nmap's side).
completo() {
  local hosts="$1" exe primeira lento
  echo "(d) varredura completa (identificação)"
  exe=$(nosso)
  medir d_nosso "nosso: --varrer ${ARGS_COMPLETO[*]}" "$exe" --varrer "$ALVO" "${ARGS_COMPLETO[@]}" --json -
  tempos "$TMP/d_nosso.out"
  exe=$(nosso_sem_root)
  medir d_nosso_u "nosso sem privilégio: o mesmo" "${SEM_ROOT[@]}" HOME="$(dirname "$exe")/casa" "$exe" --varrer "$ALVO" "${ARGS_COMPLETO[@]}" --json -
  tempos "$TMP/d_nosso_u.out"
  echo "  vivos: com root $(vivos_nosso "$TMP/d_nosso.out"), sem privilégio $(vivos_nosso "$TMP/d_nosso_u.out"); razão sem privilégio / root: $(razao "$(tempo d_nosso_u)" "$(tempo d_nosso)")"
  primeira=$(tempo_json "$TMP/d_nosso.out" .tempos.descoberta_s)
  lento=$(tempo_json "$TMP/d_nosso.out" .tempos.mais_lento.s)
  echo "  1ª passada + identificação do mais lento: $(awk -v a="$primeira" -v b="$lento" 'BEGIN{print a + b}') s; razão total / essa soma: $(razao "$(tempo d_nosso)" "$(awk -v a="$primeira" -v b="$lento" 'BEGIN{print a + b}')")"
  meta "varredura completa ≤ 1,5 × (1ª passada + mais lento)" "a <= 1.5 * b" "$(tempo d_nosso)" "$(awk -v a="$primeira" -v b="$lento" 'BEGIN{print a + b}')"
  meta "varredura completa < 6 s" "a < 6" "$(tempo d_nosso)" 1
  meta "varredura completa < 30 s" "a < 30" "$(tempo d_nosso)" 1
  if [ "${OSKEL_BENCH_COMPLETO:-0}" = 1 ]; then
    medir d_nmap "nmap -sT -sV -Pn (39 portas, hosts vivos)" nmap -n -sT -sV -Pn -p "$CONHECIDAS" ${hosts//,/ } -oG -
    echo "  razão nmap -sV / nosso: $(razao "$(tempo d_nmap)" "$(tempo d_nosso)")"
    meta "varredura completa ≥ 10 × mais rápida que nmap -sV" "b >= 10 * a" "$(tempo d_nosso)" "$(tempo d_nmap)"
  else
    : >"$TMP/d_nmap.out"
    echo "  nmap -sT -sV: pulado (OSKEL_BENCH_COMPLETO=1 make bench para medir; leva minutos)"
  fi

  # Per device: the truth, what we found, what nmap's version detection named.
  local linhas
  linhas=$(jq -r --slurpfile nosso "$TMP/d_nosso.out" '
    def norm: ascii_upcase | gsub("[^A-Z0-9]"; "");
    def achou($a; $b): ($a | norm) as $x | ($b | norm) as $y | ($x != "" and $y != "" and (($x | contains($y)) or ($y | contains($x))));
    .dispositivos | unique_by(.ip)[] | . as $d
    | ([$nosso[0].dispositivos[] | select(.ip == $d.ip and (.offline | not))][0] // {}) as $r
    | [$d.id, $d.ip, ($d.esperado.modelo // "-"), ($r.modelo // "" | if . == "" then "-" else . end),
       ($d.esperado.nome // "-"), ($r.nome // "" | if . == "" then "-" else . end),
       (if $d.esperado.modelo then (if achou($d.esperado.modelo; $r.modelo // "") then "M+" else "M-" end) else "" end),
       (if $d.esperado.nome then (if ($r.nome // "" | ascii_downcase) == ($d.esperado.nome | ascii_downcase) then "N+" else "N-" end) else "" end)]
    | @tsv' "$DESC")
  printf '\n  %-17s %-15s %-24s %-24s %-20s %-20s %s\n' dispositivo ip "modelo (verdade)" "modelo (nosso)" "nome (verdade)" "nome (nosso)" "nmap -sV"
  while IFS=$'\t' read -r id ip mv mn nv nn _ _; do
    local prod
    prod=$(grep -F "Host: $ip " "$TMP/d_nmap.out" | grep -o 'Ports: .*' | tr ',' '\n' | awk -F/ '$7 != "" {print $7}' | sort -u | head -3 | tr '\n' ';')
    printf '  %-17s %-15s %-24.24s %-24.24s %-20.20s %-20.20s %s\n' "$id" "$ip" "$mv" "$mn" "$nv" "$nn" "${prod:--}"
  done <<<"$linhas"
  local m_ok m_tot n_ok n_tot
  m_ok=$(grep -c $'\tM+' <<<"$linhas" || true)
  m_tot=$(grep -cE $'\tM[+-]' <<<"$linhas" || true)
  n_ok=$(grep -c $'\tN+' <<<"$linhas" || true)
  n_tot=$(grep -cE $'\tN[+-]' <<<"$linhas" || true)
  echo "  modelo achado: $m_ok de $m_tot que o revelam sem login; nome: $n_ok de $n_tot que o anunciam"
  meta_contagem "modelo para ≥ 80 % dos que o revelam" "$m_ok" "$m_tot"
  meta_contagem "nome para ≥ 80 % dos que o anunciam" "$n_ok" "$n_tot"
}

grande() {
  local n="${OSKEL_BENCH_PARALELO:-1024}" exe
  echo "(c) $ALVO com $(jq '.dispositivos | length' "$DESC") equipamentos vivos, --paralelo $n"
  medir c_nosso "nosso: só descoberta (driver), $n de cada vez" "$DRIVER" descoberta "$ALVO" "$n"
  exe=$(nosso)
  medir c_cli "nosso: --varrer ${ARGS_RAPIDO[*]} --paralelo $n" "$exe" --varrer "$ALVO" "${ARGS_RAPIDO[@]}" --paralelo "$n" --json -
  echo "  vivos: nosso $(vivos_nosso "$TMP/c_nosso.out") (esperados $(jq '.dispositivos | length + 1' "$DESC"), o scanner incluído)"
  meta "/16 em menos de 3 min (linha de comando)" "a < 180" "$(tempo c_cli)" 1
  meta "/16 com menos de 150 MB (linha de comando)" "a < 150" "$(memoria_mb c_cli)" 1
  exe=$(nosso)
  medir c_cli4096 "nosso: --varrer ${ARGS_RAPIDO[*]} --paralelo 4096" "$exe" --varrer "$ALVO" "${ARGS_RAPIDO[@]}" --paralelo 4096 --json -
  echo "  vivos: nosso $(vivos_nosso "$TMP/c_cli4096.out")"
  meta "/16 em menos de 15 s com --paralelo 4096 (linha de comando)" "a < 15" "$(tempo c_cli4096)" 1
  if [ "${OSKEL_BENCH_NMAP16:-0}" = 1 ]; then
    medir c_nmap "nmap -sn (root)" nmap -n -sn "$ALVO" -oG -
    echo "  vivos pelo nmap: $(vivos_nmap "$TMP/c_nmap.out"); razão nosso / nmap -sn: $(razao "$(tempo c_nosso)" "$(tempo c_nmap)")"
  fi
}

# Every address of the network in use (bench/gerar_sitio.sh): every one must be found, as
# many at once as the command line allows and at the default pool. A warning of dropped
# replies on standard error is shown.
cheia() {
  local esperados exe n chave
  esperados=$(jq '[.dispositivos[] | (.ips_extras | length) + 1] | add + 1' "$DESC")
  echo "($1) $ALVO com todos os $esperados endereços ativos ($(jq -r '.nome' "$DESC"))"
  for n in 4096 120; do
    chave="e_$n"
    medir "$chave" "nosso: só descoberta (driver), $n de cada vez" "$DRIVER" descoberta "$ALVO" "$n"
    echo "  vivos: $(vivos_nosso "$TMP/$chave.out") de $esperados $(grep -hi aviso "$TMP/$chave.err" || true)"
    meta "todos os $esperados achados com $n de cada vez" "a == b" "$(vivos_nosso "$TMP/$chave.out")" "$esperados"
  done
  exe=$(nosso)
  medir e_cli "nosso: --varrer ${ARGS_RAPIDO[*]} --paralelo 4096" "$exe" --varrer "$ALVO" "${ARGS_RAPIDO[@]}" --paralelo 4096 --json -
  echo "  vivos: $(vivos_nosso "$TMP/e_cli.out") de $esperados $(grep -hi aviso "$TMP/e_cli.err" || true)"
  meta "todos os $esperados achados pela linha de comando (4096 de cada vez)" "a == b" "$(vivos_nosso "$TMP/e_cli.out")" "$esperados"
  exe=$(nosso_sem_root)
  medir e_cli_u "nosso sem privilégio: o mesmo" "${SEM_ROOT[@]}" HOME="$(dirname "$exe")/casa" "$exe" --varrer "$ALVO" "${ARGS_RAPIDO[@]}" --paralelo 4096 --json -
  echo "  vivos: $(vivos_nosso "$TMP/e_cli_u.out") de $esperados $(grep -hi aviso "$TMP/e_cli_u.err" || true)"
  meta "todos os $esperados achados sem privilégio" "a == b" "$(vivos_nosso "$TMP/e_cli_u.out")" "$esperados"
  tempos "$TMP/e_cli.out"
  tempos "$TMP/e_cli_u.out"
  echo "  razão sem privilégio / root: $(razao "$(tempo e_cli_u)" "$(tempo e_cli)")"
  if [ "$1" = e ]; then meta "sem privilégio ≤ 1,3 × root" "a <= 1.3 * b" "$(tempo e_cli_u)" "$(tempo e_cli)"; fi
}

# The site's health over the scan: the same full scan with and without --saude, 30 cameras
# under two recorders (bench/gerar_sitio_saude.py), each with its RTSP stream and clock.
saude() {
  local exe cameras achados
  exe=$(nosso)
  medir s_sem "nosso: varredura completa" "$exe" --varrer "$ALVO" "${ARGS_COMPLETO[@]}" --json -
  exe=$(nosso)
  medir s_com "nosso: varredura completa com --saude" "$exe" --varrer "$ALVO" "${ARGS_COMPLETO[@]}" --saude \
    --login admin:admin123 --login admin:Hik12345 --login admin:nvr2024 --json -
  cameras=$(jq -r '[.dispositivos[] | select(.saude.video.resultado == "vídeo OK")] | length' "$TMP/s_com.out" 2>/dev/null)
  achados=$(jq -r '.saude.achados | length' "$TMP/s_com.out" 2>/dev/null)
  echo "  câmeras com vídeo: ${cameras:-?} de 30; achados: ${achados:-?}; conferência: $(jq -r '.saude.duracao_s' "$TMP/s_com.out" 2>/dev/null) s"
  local extra
  extra=$(awk -v a="$(tempo s_com)" -v b="$(tempo s_sem)" 'BEGIN{printf "%.2f", a - b}')
  echo "  tempo a mais do --saude: $extra s"
  meta "--saude em menos de 10 s a mais que a varredura (30 câmeras)" "a - b < 10" "$(tempo s_com)" "$(tempo s_sem)"
  # The same as an ordinary user: the checks open only TCP connections.
  exe=$(nosso_sem_root)
  medir s_sem_u "nosso sem privilégio: varredura completa" "${SEM_ROOT[@]}" HOME="$(dirname "$exe")/casa" "$exe" \
    --varrer "$ALVO" "${ARGS_COMPLETO[@]}" --json -
  exe=$(nosso_sem_root)
  medir s_com_u "nosso sem privilégio: com --saude" "${SEM_ROOT[@]}" HOME="$(dirname "$exe")/casa" "$exe" \
    --varrer "$ALVO" "${ARGS_COMPLETO[@]}" --saude --login admin:admin123 --login admin:Hik12345 --login admin:nvr2024 --json -
  cameras=$(jq -r '[.dispositivos[] | select(.saude.video.resultado == "vídeo OK")] | length' "$TMP/s_com_u.out" 2>/dev/null)
  echo "  câmeras com vídeo sem privilégio: ${cameras:-?} de 30"
  meta "--saude sem privilégio em menos de 10 s a mais" "a - b < 10" "$(tempo s_com_u)" "$(tempo s_sem_u)"
}

case "${1:-}" in
  sitio) sitio ;;
  saude) saude ;;
  grande) grande ;;
  cheia) cheia "${2:-e}" ;;
  enxurrada) enxurrada "${2:-}" ;;
  viva16) viva16 ;;
  dns) dns_mudo ;;
  *)
    echo "uso: medir.sh sitio|saude|grande|cheia|enxurrada|viva16|dns (dentro do sítio, por scripts/bench.sh)" >&2
    exit 2
    ;;
esac
