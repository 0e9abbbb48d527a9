#!/usr/bin/env bash
# Remakes the network corpora (corpus/{netbios,mdns,ssdp,upnp,onvif,http,rtsp,saudacao,paginas,
# identificacao}/sitio-*) from what the simulated devices of tests/integracao/sitio.json really
# answer: each fake runs in turn in a network namespace of this run's own (no link to any
# other network) and is asked what the scanner asks.
#
#   semear.sh [PASTA_BUILD]      (root; PASTA_BUILD holds oskel-dispositivo-falso, default build)
set -euo pipefail

AQUI=$(cd "$(dirname "$0")" && pwd)
RAIZ=$(cd "$AQUI/../.." && pwd)
BUILD=$(cd "${1:-$RAIZ/build}" && pwd)
FALSO="$BUILD/oskel-dispositivo-falso"
SITIO="$RAIZ/tests/integracao/sitio.json"
IP=198.51.100.2

if [ -z "${OSKEL_SEMEAR_NS:-}" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "semear.sh: precisa de root (namespace de rede próprio)." >&2; exit 1; }
  [ -x "$FALSO" ] || { echo "semear.sh: falta $FALSO (make build)." >&2; exit 1; }
  exec env OSKEL_SEMEAR_NS=1 unshare --net -- "$0" "$BUILD"
fi

# Inside the namespace: loopback and one link (a veth pair with both ends here) holding the
# device's address.
ip link set lo up
ip link add f0 type veth peer name f1
ip link set f1 up
ip addr add "$IP/24" dev f0
ip link set f0 up multicast on
ip route add 224.0.0.0/4 dev f0

TMP=$(mktemp -d)
trap 'kill "${PID_FALSO:-}" 2>/dev/null || true; rm -rf "$TMP"' EXIT

# One UDP question; every answer until the deadline, concatenated (one answer is the usual).
perguntar_udp() {
  local porta=$1 pergunta=$2 saida=$3
  # One write, one datagram (printf writes line by line).
  printf '%b' "$pergunta" >"$TMP/pergunta"
  exec 3<>"/dev/udp/$IP/$porta"
  cat "$TMP/pergunta" >&3
  timeout 2 cat <&3 >"$saida" || true
  exec 3<&- 3>&-
}

# One TCP exchange: send the request (maybe nothing), keep what arrives until the peer closes.
trocar_tcp() {
  local porta=$1 pedido=$2 saida=$3
  exec 3<>"/dev/tcp/$IP/$porta" || { : >"$saida"; return; }
  [ -n "$pedido" ] && printf '%b' "$pedido" >&3
  timeout 2 cat <&3 >"$saida" || true
  exec 3<&- 3>&-
}

NETBIOS='\x82\x28\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x20CKAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\x00\x00\x21\x00\x01'
pergunta_mdns() {
  local nome=$1 q='\x12\x34\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00' rotulo
  IFS=. read -ra rotulos <<<"$nome"
  for rotulo in "${rotulos[@]}"; do q+=$(printf '\\x%02x' "${#rotulo}")$rotulo; done
  printf '%s' "$q"'\x00\x00\x0c\x80\x01'
}
SSDP="M-SEARCH * HTTP/1.1\r\nHOST: $IP:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: ssdp:all\r\n\r\n"
WS_PROBE='<?xml version="1.0" encoding="UTF-8"?>\n<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" xmlns:dn="http://www.onvif.org/ver10/network/wsdl"><e:Header><w:MessageID>uuid:84ede3de-7dec-11d0-c360-f01234567890</w:MessageID><w:To e:mustUnderstand="true">urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To><w:Action e:mustUnderstand="true">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action></e:Header><e:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></e:Body></e:Envelope>'
PAGINAS=(/ "/cgi-bin/magicBox.cgi?action=getDeviceType" "/cgi-bin/magicBox.cgi?action=getSystemInfo"
  /ISAPI/System/deviceInfo /doc/page/login.asp /device.rsp /api/system/deviceInfo
  "/cgi-bin/api.cgi?cmd=GetDevInfo" /login.html /web/login.html)
get() { printf 'GET %s HTTP/1.1\\r\\nHost: %s\\r\\nUser-Agent: Mozilla/5.0\\r\\nAccept: */*\\r\\nConnection: close\\r\\n\\r\\n' "$1" "$IP"; }

# A file of the corpus, only when the device answered something.
guardar() {
  local origem=$1 alvo=$2 nome=$3
  [ -s "$origem" ] || return 0
  mkdir -p "$AQUI/corpus/$alvo"
  cp "$origem" "$AQUI/corpus/$alvo/sitio-$nome"
}

jq -c '.dispositivos[] | select(has("perfil"))' "$SITIO" | while read -r disp; do
  id=$(jq -r .id <<<"$disp")
  jq --arg ip "$IP" --arg mac "$(jq -r .mac <<<"$disp")" '.perfil + {ip: $ip, mac: $mac}' <<<"$disp" >"$TMP/perfil.json"
  rm -f "$TMP/pronto"
  "$FALSO" --perfil "$TMP/perfil.json" --pronto "$TMP/pronto" >"$TMP/falso.log" 2>&1 &
  PID_FALSO=$!
  for _ in $(seq 50); do [ -e "$TMP/pronto" ] && break; sleep 0.1; done
  if [ ! -e "$TMP/pronto" ]; then
    echo "semear.sh: $id não ficou pronto: $(tail -1 "$TMP/falso.log")" >&2
    kill "$PID_FALSO" 2>/dev/null || true; wait "$PID_FALSO" 2>/dev/null || true
    continue
  fi
  d="$TMP/$id"
  mkdir -p "$d"
  : >"$d/vazio"
  perfil=$(cat "$TMP/perfil.json")
  jq -e 'has("netbios")' <<<"$perfil" >/dev/null && perguntar_udp 137 "$NETBIOS" "$d/netbios"
  if jq -e 'has("mdns")' <<<"$perfil" >/dev/null; then
    perguntar_udp 5353 "$(pergunta_mdns 2.100.51.198.in-addr.arpa)" "$d/mdns-reverso"
    perguntar_udp 5353 "$(pergunta_mdns _services._dns-sd._udp.local)" "$d/mdns"
  fi
  if jq -e 'has("ssdp")' <<<"$perfil" >/dev/null; then
    perguntar_udp 1900 "$SSDP" "$d/ssdp"
    local_=$(tr -d '\r' <"$d/ssdp" | sed -n 's/^[Ll][Oo][Cc][Aa][Tt][Ii][Oo][Nn]: *//p' | head -1)
    if [[ "$local_" =~ ^http://$IP:([0-9]+)(/.*)$ ]]; then
      trocar_tcp "${BASH_REMATCH[1]}" "GET ${BASH_REMATCH[2]} HTTP/1.0\r\nHost: $IP\r\n\r\n" "$d/upnp"
    fi
  fi
  jq -e 'has("onvif")' <<<"$perfil" >/dev/null && perguntar_udp 3702 "$WS_PROBE" "$d/onvif"
  for porta in $(jq -r '(.http // [])[] | select(.tls != true) | .porta' <<<"$perfil"); do
    trocar_tcp "$porta" "GET / HTTP/1.1\r\nHost: $IP\r\nUser-Agent: Mozilla/5.0\r\nConnection: close\r\n\r\n" \
      "$d/http-$porta"
    : >"$d/paginas-$porta"
    for i in "${!PAGINAS[@]}"; do
      trocar_tcp "$porta" "$(get "${PAGINAS[$i]}")" "$d/pagina"
      [ "$i" -gt 0 ] && printf '\x1e' >>"$d/paginas-$porta"
      cat "$d/pagina" >>"$d/paginas-$porta"
    done
  done
  jq -e 'has("rtsp")' <<<"$perfil" >/dev/null &&
    trocar_tcp "$(jq -r '.rtsp.porta // 554' <<<"$perfil")" "OPTIONS rtsp://$IP/ RTSP/1.0\r\nCSeq: 1\r\n\r\n" "$d/rtsp"
  for porta in $(jq -r '(.saudacoes // [])[] | .porta' <<<"$perfil"); do
    trocar_tcp "$porta" "" "$d/saudacao-$porta"
  done
  kill "$PID_FALSO" 2>/dev/null || true
  wait "$PID_FALSO" 2>/dev/null || true

  for f in netbios mdns ssdp upnp onvif rtsp; do [ -e "$d/$f" ] && guardar "$d/$f" "$f" "$id"; done
  [ -e "$d/mdns-reverso" ] && guardar "$d/mdns-reverso" mdns "$id-reverso"
  for f in "$d"/http-* "$d"/paginas-* "$d"/saudacao-*; do
    [ -e "$f" ] || continue
    b=$(basename "$f")
    guardar "$f" "${b%%-*}" "$id-${b#*-}"
  done

  # The whole device for the identification target: the ports byte (21, 22, 23, 80, 443, 554,
  # 8000, 8443 as bits), then every answer in the target's order.
  bits=0
  for p in $(jq -r '.portas[]' <<<"$disp"); do
    case $p in 21) bits=$((bits | 1)) ;; 22) bits=$((bits | 2)) ;; 23) bits=$((bits | 4)) ;;
      80) bits=$((bits | 8)) ;; 443) bits=$((bits | 16)) ;; 554) bits=$((bits | 32)) ;;
      8000) bits=$((bits | 64)) ;; 8443) bits=$((bits | 128)) ;; esac
  done
  web=$(ls "$d"/http-* 2>/dev/null | head -1 || true)
  {
    printf "\\x$(printf %02x "$bits")"
    first=1
    for f in netbios vazio mdns ssdp upnp onvif "${web#"$d/"}" rtsp saudacao-21 saudacao-22 saudacao-23 \
      "$( [ -n "$web" ] && echo "paginas-${web##*-}")"; do
      [ $first -eq 1 ] || printf '\x1e'
      first=0
      [ -n "$f" ] && [ -f "$d/$f" ] && cat "$d/$f"
    done
  } >"$d/identificacao"
  guardar "$d/identificacao" identificacao "$id"
  echo "semear.sh: $id" >&2
done
