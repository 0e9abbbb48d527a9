#!/usr/bin/env bash
# Checks a built site against its description with standard tools only (ping, arping,
# nmap as a peer, curl, nmblookup, bash's /dev/tcp and /dev/udp), from inside the scanner
# namespace: `scripts/sitio.sh verificar SITIO.json` runs it there. It proves the site is
# what the description says before any scan of ours is judged against that description.
set -uo pipefail

DESC="${OSKEL_SITIO:?rode pelo scripts/sitio.sh verificar}"
SAIDA=$(mktemp -d)
trap 'rm -rf "$SAIDA"' EXIT
# Checks run in parallel jobs, each printing one line per check; the totals come at the end.
falhou() { echo "FALHA: $*"; }
passou() { echo "OK"; }
confere() { # confere DESCRIÇÃO ESPERADO OBTIDO
  if [ "$2" = "$3" ]; then passou; else falhou "$1: esperado '$2', obtido '$3'"; fi
}
contem() { # contem DESCRIÇÃO TEXTO PEDAÇO
  if grep -qF -- "$3" <<<"$2"; then passou; else falhou "$1: '$3' não apareceu"; fi
}

# One UDP question, the first answer as printable text.
udp() { # udp IP PORTA BYTES(printf)
  exec 3<>"/dev/udp/$1/$2" || return 0
  # One write, one datagram: printf alone writes line by line.
  # shellcheck disable=SC2059
  printf "$3" | dd bs=65536 count=1 iflag=fullblock status=none >&3
  timeout 2 dd bs=9000 count=1 status=none <&3 | tr -c '[:print:]\n' '.'
  exec 3>&-
}
tcp_conversa() { # tcp_conversa IP PORTA TEXTO: what the server says first (or answers)
  exec 3<>"/dev/tcp/$1/$2" || return 0
  # shellcheck disable=SC2059
  [ -n "$3" ] && printf "$3" | dd bs=65536 count=1 iflag=fullblock status=none >&3
  timeout 2 dd bs=4096 count=1 status=none <&3 | tr -c '[:print:]\n' '.'
  exec 3>&-
}
dns_nome() { # the encoded DNS name as printf escapes
  local r="" rotulo
  IFS=. read -ra partes <<<"$1"
  for rotulo in "${partes[@]}"; do r+=$(printf '\\x%02x' "${#rotulo}")$rotulo; done
  echo "$r\\x00"
}

# ---- isolation ------------------------------------------------------------------------
{
confere "rota padrão no scanner" "" "$(ip route show default)"
confere "links do scanner" "eth0" "$(ip -o link show | awk -F': ' '{print $2}' | sed 's/@.*//' | grep -vx lo | grep -vx 't[0-9]*' | tr '\n' ' ' | xargs)"

# ---- per address: ping, ARP, TCP ports ------------------------------------------------
CONHECIDAS="21,22,23,25,53,80,81,88,110,135,139,143,443,445,515,554,631,1723,1883,1900,2000,3306,3389,5000,5060,5357,5900,8000,8080,8443,8899,9000,9100,34567,37777,49152,4370,8090,9922"
# address -> what all the devices at it have together (a duplicate address has several)
conferir_endereco() {
  local ip="$1" icmp="$2" macs="$3" portas="$4" r vistos lista abertas
  if ping -c 1 -W 1 "$ip" >/dev/null 2>&1; then r=sim; else r=nao; fi
  confere "$ip responde ao ping" "$icmp" "$r"
  vistos=$(arping -c 2 -w 2 -I eth0 "$ip" 2>/dev/null | grep -o '\[[0-9A-Fa-f:]*\]' | tr -d '[]' | tr a-f A-F | sort -u | xargs)
  confere "$ip MACs pelo ARP" "$macs" "$vistos"
  lista="$CONHECIDAS${portas:+,$portas}"
  abertas=$(nmap -n -sT -Pn --max-retries 1 -p "$lista" "$ip" -oG - 2>/dev/null | grep -o '[0-9]*/open' | cut -d/ -f1 | sort -n | xargs)
  confere "$ip portas TCP" "$(tr ',' ' ' <<<"$portas")" "$abertas"
}
n=0
while IFS=$'\t' read -r ip icmp macs portas; do
  n=$((n + 1))
  conferir_endereco "$ip" "$icmp" "$macs" "$portas" >"$SAIDA/e$n" 2>&1 &
done < <(jq -r '
  [.dispositivos[] | . as $d | ([.ip] + (.ips_extras // []))[] | {ip: ., d: $d}]
  | group_by(.ip)[]
  | [.[0].ip,
     (if any(.d.icmp != false) then "sim" else "nao" end),
     ([.[].d.mac | ascii_upcase] | unique | join(" ")),
     ([.[].d.portas[]] | unique | map(tostring) | join(","))]
  | @tsv' "$DESC")

# Beyond the point-to-point links: reached with no gateway over a link without ARP.
conferir_remoto() {
  local ip="$1" icmp="$2" portas="$3" r rota abertas
  rota=$(ip route get "$ip")
  contem "$ip sem gateway" "$(grep -c ' via ' <<<"$rota" || true)" "0"
  contem "$ip por um enlace sem ARP" "$(ip -o link show dev "$(grep -o 'dev [^ ]*' <<<"$rota" | cut -d' ' -f2)")" "NOARP"
  if ping -c 1 -W 1 "$ip" >/dev/null 2>&1; then r=sim; else r=nao; fi
  confere "$ip responde ao ping" "$icmp" "$r"
  abertas=$(nmap -n -sT -Pn --max-retries 1 -p "$CONHECIDAS" "$ip" -oG - 2>/dev/null | grep -o '[0-9]*/open' | cut -d/ -f1 | sort -n | xargs)
  confere "$ip portas TCP" "$(tr ',' ' ' <<<"$portas")" "$abertas"
}
while IFS=$'\t' read -r ip icmp portas; do
  n=$((n + 1))
  conferir_remoto "$ip" "$icmp" "$portas" >"$SAIDA/r$n" 2>&1 &
done < <(jq -r '(.remotos // [])[] | [.ip, (if .icmp == false then "nao" else "sim" end),
                                        (.portas | map(tostring) | join(","))] | @tsv' "$DESC")

# Every address the description does not list stays silent.
vivos=$(nmap -n -sn -PR "$(jq -r '.rede' "$DESC")" -oG - 2>/dev/null | awk '/Up/{print $2}' | sort -V | xargs)
esperados=$(jq -r '[.scanner.ip] + [.dispositivos[] | .ip, (.ips_extras // [])[]] | unique | .[]' "$DESC" | sort -V | xargs)
wait
confere "endereços vivos na rede" "$esperados" "$vivos"

# ---- what each device says about itself ------------------------------------------------
NBSTAT='\x82\x28\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x20CKAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\x00\x00\x21\x00\x01'
PROBE='<?xml version="1.0" encoding="UTF-8"?><e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope" xmlns:w="http://schemas.xmlsoap.org/ws/2004/08/addressing" xmlns:d="http://schemas.xmlsoap.org/ws/2005/04/discovery" xmlns:dn="http://www.onvif.org/ver10/network/wsdl"><e:Header><w:MessageID>uuid:84ede3de-7dec-11d0-c360-f01234567890</w:MessageID><w:To e:mustUnderstand="true">urn:schemas-xmlsoap-org:ws:2005:04:discovery</w:To><w:Action e:mustUnderstand="true">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</w:Action></e:Header><e:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></e:Body></e:Envelope>'

conferir_dispositivo() {
  local d="$1" id ip nb host pergunta servico r url modelo hw h porta esquema server s inicio tipo a b c e
  id=$(jq -r '.id' <<<"$d")
  ip=$(jq -r '.ip' <<<"$d")

  nb=$(jq -r '(.perfil.netbios.nomes // [] | map(select(.grupo != true))[0].nome) // (.servidores // [] | map(select(.tipo == "samba"))[0].nome) // empty' <<<"$d")
  if [ -n "$nb" ]; then
    contem "$id NetBIOS (consulta de status)" "$(udp "$ip" 137 "$NBSTAT")" "$nb"
    contem "$id NetBIOS (nmblookup)" "$(nmblookup -A "$ip" 2>/dev/null)" "$nb"
  fi

  host=$(jq -r '.perfil.mdns.host // (.servidores // [] | map(select(.tipo == "avahi"))[0].host) // empty' <<<"$d")
  if [ -n "$host" ]; then
    IFS=. read -r a b c e <<<"$ip"
    pergunta="\\x12\\x34\\x00\\x00\\x00\\x01\\x00\\x00\\x00\\x00\\x00\\x00$(dns_nome "$e.$c.$b.$a.in-addr.arpa")\\x00\\x0c\\x80\\x01"
    contem "$id mDNS (PTR reverso)" "$(udp "$ip" 5353 "$pergunta")" "$host"
    pergunta="\\x12\\x34\\x00\\x00\\x00\\x01\\x00\\x00\\x00\\x00\\x00\\x00$(dns_nome "_services._dns-sd._udp.local")\\x00\\x0c\\x80\\x01"
    servico=$(jq -r '(.perfil.mdns.servicos // (.servidores // [] | map(select(.tipo == "avahi"))[0].servicos))[0].tipo | split(".")[0]' <<<"$d")
    contem "$id mDNS (serviços)" "$(udp "$ip" 5353 "$pergunta")" "$servico"
  fi

  if jq -e '.perfil.ssdp' <<<"$d" >/dev/null; then
    local host_busca="$ip:1900"
    # A unit that answers only the group's search: asked directly it stays silent.
    if jq -e '.perfil.ssdp.so_multicast' <<<"$d" >/dev/null; then
      confere "$id SSDP calado à busca direta" "" \
        "$(udp "$ip" 1900 "M-SEARCH * HTTP/1.1\r\nHOST: $ip:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: ssdp:all\r\n\r\n")"
      host_busca="239.255.255.250:1900"
    fi
    r=$(udp "$ip" 1900 "M-SEARCH * HTTP/1.1\r\nHOST: $host_busca\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\nST: ssdp:all\r\n\r\n")
    contem "$id SSDP" "$r" "SERVER: $(jq -r '.perfil.ssdp.server' <<<"$d" | sed "s/{ip}/$ip/")"
    url=$(jq -r '.perfil.ssdp.location' <<<"$d" | sed "s/{ip}/$ip/")
    modelo=$(curl -s -m 3 "$url" | grep -o '<modelName>[^<]*' | cut -d'>' -f2)
    # Its modelName: the model, or what the scan puts aside for a better source (alem.modelo_alternativo).
    confere "$id descrição UPnP" "$(jq -r '.alem.modelo_alternativo // .esperado.modelo // .alem.modelo // empty' <<<"$d")" "$modelo"
  fi

  hw=$(jq -r '.perfil.onvif.escopos // empty' <<<"$d" | grep -o 'hardware/[^ ]*' || true)
  [ -n "$hw" ] && contem "$id ONVIF unicast" "$(udp "$ip" 3702 "$PROBE")" "$hw"

  while read -r h; do
    [ -z "$h" ] && continue
    porta=$(jq -r '.porta // (if .tls then 443 else 80 end)' <<<"$h")
    esquema=$(jq -r 'if .tls then "https" else "http" end' <<<"$h")
    server=$(jq -r '.cabecalhos.Server // empty' <<<"$h")
    r=$(curl -k -s -i -m 3 "$esquema://$ip:$porta/" | tr -d '\r')
    contem "$id $esquema/$porta responde" "$r" "HTTP/1."
    [ -n "$server" ] && contem "$id $esquema/$porta Server" "$r" "Server: $server"
  done < <(jq -c '(.perfil.http // [])[]' <<<"$d")
  if jq -e '.servidores // [] | any(.tipo == "lighttpd")' <<<"$d" >/dev/null; then
    contem "$id lighttpd" "$(curl -s -I -m 3 "http://$ip/" | tr -d '\r')" "Server: lighttpd/"
  fi

  if jq -e '.perfil.rtsp' <<<"$d" >/dev/null; then
    r=$(tcp_conversa "$ip" 554 "OPTIONS rtsp://$ip/ RTSP/1.0\r\nCSeq: 1\r\n\r\n")
    contem "$id RTSP" "$r" "RTSP/1.0 200 OK"
    server=$(jq -r '.perfil.rtsp.server // empty' <<<"$d")
    [ -n "$server" ] && contem "$id RTSP Server" "$r" "Server: $server"
  fi

  while read -r s; do
    [ -z "$s" ] && continue
    porta=$(jq -r '.porta' <<<"$s")
    inicio=$(jq -r '.texto | if startswith("hex:") then "" else .[0:8] end' <<<"$s")
    r=$(tcp_conversa "$ip" "$porta" "")
    if [ -n "$inicio" ]; then contem "$id saudação $porta" "$r" "$inicio"; else contem "$id saudação $porta" "$r" "login:"; fi
  done < <(jq -c '(.perfil.saudacoes // [])[]' <<<"$d")
  for tipo in $(jq -r '(.servidores // [])[].tipo' <<<"$d"); do
    case "$tipo" in
      sshd) contem "$id sshd" "$(tcp_conversa "$ip" 22 "")" "SSH-2.0-OpenSSH" ;;
      vsftpd) contem "$id vsftpd" "$(tcp_conversa "$ip" 21 "")" "220 (vsFTPd" ;;
    esac
  done
}
# Duplicate addresses answer from either device; their protocols are checked through the first.
while read -r d; do
  n=$((n + 1))
  conferir_dispositivo "$d" >"$SAIDA/d$n" 2>&1 &
done < <(jq -c '.dispositivos | unique_by(.ip)[]' "$DESC")
wait

# Reverse names the description gives come from the scanner's own resolver.
while IFS=$'\t' read -r ip nome; do
  confere "DNS reverso de $ip" "$nome" "$(getent hosts "$ip" | awk '{print $2}')"
done < <(jq -r '(.dns // {}) | to_entries[] | [.key, .value] | @tsv' "$DESC")

} >"$SAIDA/geral"
grep -h '^FALHA' "$SAIDA"/* || true
ok=$(cat "$SAIDA"/* | grep -c '^OK' || true)
falhas=$(cat "$SAIDA"/* | grep -c '^FALHA' || true)
echo "sitio: $ok passed, $falhas failed"
[ "$falhas" -eq 0 ] && [ "$ok" -gt 0 ]
