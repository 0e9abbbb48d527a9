#!/usr/bin/env bash
# The simulated site: from a site description (JSON, see tests/integracao/README.md) builds a
# bridge and one network namespace per device, each with its own MAC and addresses on a veth
# into the bridge, starts the device's fake (and any real server it runs), and a scanner
# namespace whose only link goes to the bridge. Nothing is created in the root namespace:
# the bridge lives in a namespace of its own and no namespace has a default route, so every
# packet stays among the run's own namespaces.
#
# Uso:
#   sitio.sh executar SITIO.json [--id ID] -- COMANDO...   monta, roda COMANDO no namespace do
#                                                          scanner e desmonta (sempre)
#   sitio.sh criar SITIO.json [--id ID]                    monta e deixa no ar (imprime o ID)
#   sitio.sh verificar SITIO.json                          monta e confere com ferramentas padrão
#   sitio.sh limpar ID | --orfaos                          remove o que sobrou de uma execução
#   sitio.sh listar                                        execuções presentes nesta máquina
#   sitio.sh desligar ID DISPOSITIVO | religar ID DISPOSITIVO
#   sitio.sh ns ID [DISPOSITIVO]                           nome do namespace (o do scanner sem DISPOSITIVO)
#
# The command of `executar` gets OSKEL_SITIO (the description), OSKEL_SITIO_ID and
# OSKEL_SITIO_DIR (the run's folder) in its environment. The fake program is
# $OSKEL_FALSO, by default build/oskel-dispositivo-falso of this checkout; the relay of the
# point-to-point links ("remotos") $OSKEL_TUNEL, by default build/oskel-tunel.
# Exit codes: the command's own; 77 when namespaces cannot be made and CI is not set.
set -euo pipefail

RAIZ="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ESTADO="${OSKEL_SITIO_ESTADO:-/tmp/oskel-sitio}"
FALSO="${OSKEL_FALSO:-$RAIZ/build/oskel-dispositivo-falso}"
TUNEL="${OSKEL_TUNEL:-$RAIZ/build/oskel-tunel}"
PREFIXO_NS="osk"
PULAR=77

erro() { echo "sitio: $*" >&2; }
morrer() {
  erro "$*"
  exit 1
}

# Namespaces cannot be made: a failure under CI, a skip elsewhere.
sem_namespaces() {
  if [ -n "${CI:-}" ]; then
    erro "ERRO: $* (CI definido: os testes do sítio simulado não podem ser pulados)"
    exit 1
  fi
  erro "ignorado: $* — os testes do sítio simulado precisam de root e de 'ip netns'"
  exit $PULAR
}

verificar_requisitos() {
  [ "$(id -u)" -eq 0 ] || sem_namespaces "não é root"
  command -v ip >/dev/null || sem_namespaces "iproute2 ausente"
  command -v jq >/dev/null || morrer "jq ausente (scripts/dependencias.sh instala)"
  local teste="$PREFIXO_NS-teste-$$"
  ip netns add "$teste" 2>/dev/null || sem_namespaces "não foi possível criar um namespace de rede"
  ip netns del "$teste"
}

ns_de() { echo "$PREFIXO_NS-$1-$2"; }

novo_id() { head -c 3 /dev/urandom | od -An -tx1 | tr -d ' \n'; }

# ---- teardown ---------------------------------------------------------------------------

matar_no_ns() {
  local ns="$1" pids
  pids=$(ip netns pids "$ns" 2>/dev/null || true)
  [ -z "$pids" ] && return 0
  kill -TERM $pids 2>/dev/null || true
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    pids=$(ip netns pids "$ns" 2>/dev/null || true)
    [ -z "$pids" ] && return 0
    sleep 0.1
  done
  kill -KILL $pids 2>/dev/null || true
}

limpar_execucao() {
  local id="$1" ns
  [[ "$id" =~ ^[a-z0-9]+$ ]] || morrer "ID inválido: $id"
  local todos
  todos=$(ip netns list 2>/dev/null | awk '{print $1}' | grep "^$PREFIXO_NS-$id-" || true)
  local pids=()
  for ns in $todos; do
    matar_no_ns "$ns" &
    pids+=($!)
  done
  [ ${#pids[@]} -eq 0 ] || wait "${pids[@]}"
  for ns in $todos; do ip netns del "$ns" 2>/dev/null || true; done
  rm -rf "/etc/netns/$(ns_de "$id" scanner)" "${ESTADO:?}/$id"
}

# Runs whose owner process is gone (a test killed by a time-out, say). Runs made by
# `criar` have no owner process and are left for `limpar ID`.
limpar_orfaos() {
  local dir id dono
  for dir in "$ESTADO"/*/; do
    [ -d "$dir" ] || continue
    id=$(basename "$dir")
    dono=$(cat "$dir/dono" 2>/dev/null || echo "")
    [[ "$dono" =~ ^[0-9]+$ ]] || continue
    if ! kill -0 "$dono" 2>/dev/null; then
      erro "removendo execução órfã $id"
      limpar_execucao "$id"
    fi
  done
}

# ---- building ---------------------------------------------------------------------------

# sysctl inside a namespace: /proc/sys/net belongs to the namespace of whoever opens it.
sysctl_ns() { ip netns exec "$1" sh -c "echo $3 > /proc/sys/$2"; }

novo_ns() {
  local ns="$1"
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  sysctl_ns "$ns" net/ipv6/conf/all/disable_ipv6 1
  sysctl_ns "$ns" net/ipv6/conf/default/disable_ipv6 1
}

# One veth: eth0 inside the namespace, its peer on the bridge.
ligar_na_ponte() {
  local ns="$1" porta="$2" mac="$3" prefixo="$4"
  shift 4
  local br
  br=$(ns_de "$ID" br)
  ip -n "$ns" link add eth0 type veth peer name "$porta" netns "$br"
  ip -n "$br" link set "$porta" master br0 up
  ip -n "$ns" link set eth0 address "$mac"
  # One batch: a site may give a namespace thousands of addresses.
  [ $# -eq 0 ] || printf "addr add %s/$prefixo dev eth0\n" "$@" | ip -n "$ns" -batch -
  ip -n "$ns" link set eth0 up
  # Multicast (ONVIF, SSDP, mDNS) goes out on the site's own link; not a default route.
  ip -n "$ns" route add 224.0.0.0/4 dev eth0
}

montar_ponte() {
  local br
  br=$(ns_de "$ID" br)
  novo_ns "$br"
  ip -n "$br" link add br0 type bridge stp_state 0 forward_delay 0 mcast_snooping 0
  ip -n "$br" link set br0 up
}

montar_scanner() {
  local ns ip mac
  ns=$(ns_de "$ID" scanner)
  ip=$(jq -r '.scanner.ip' "$DESC")
  mac=$(jq -r '.scanner.mac' "$DESC")
  novo_ns "$ns"
  # A laptop's default route makes answers from another subnet of the link pass the reverse
  # path check; the site has no default route, so the check is off instead.
  sysctl_ns "$ns" net/ipv4/conf/all/rp_filter 0
  sysctl_ns "$ns" net/ipv4/conf/default/rp_filter 0
  ligar_na_ponte "$ns" vscan "$mac" "$PREFIXO" "$ip"
  # Networks beyond the site's own link, through one of its devices (never a default route).
  local destino via
  while read -r destino via; do
    [ -n "$destino" ] && ip -n "$ns" route add "$destino" via "$via"
  done < <(jq -r '(.scanner.rotas // [])[] | "\(.destino) \(.via)"' "$DESC")
  # Reverse names of the site for the scanner's resolver; no DNS server is ever asked.
  mkdir -p "/etc/netns/$ns"
  {
    echo "127.0.0.1 localhost"
    jq -r '(.dns // {}) | to_entries[] | "\(.key) \(.value)"' "$DESC"
  } >"/etc/netns/$ns/hosts"
  printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' >"/etc/netns/$ns/resolv.conf"
}

# In the server's own mount namespace (ip netns exec makes one) /run is a fresh tmpfs, so
# pid files and sockets of one run never meet another's.
# RUNDIRS: folders the server expects under /run (blank-separated, may be empty).
rodar_no_ns() {
  local ns="$1" log="$2" pastas="$3"
  shift 3
  ip netns exec "$ns" setsid sh -c 'mount -t tmpfs tmpfs /run && for d in $0; do mkdir -p -m 755 "/run/$d"; done && exec "$@"' \
    "$pastas" "$@" >>"$log" 2>&1 </dev/null &
}

servidor_sshd() {
  local ns="$1" dir="$2/sshd"
  mkdir -p "$dir"
  ssh-keygen -q -t ed25519 -N '' -f "$dir/chave" >/dev/null
  cat >"$dir/sshd_config" <<EOF
Port 22
ListenAddress 0.0.0.0
HostKey $dir/chave
PidFile $dir/sshd.pid
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin no
AuthorizedKeysFile none
StrictModes no
EOF
  rodar_no_ns "$ns" "$dir/log" sshd /usr/sbin/sshd -D -e -f "$dir/sshd_config"
}

servidor_vsftpd() {
  local ns="$1" dir="$2/vsftpd" cfg="$3"
  mkdir -p "$dir/vazio"
  chmod 555 "$dir/vazio"
  {
    echo "listen=YES"
    echo "listen_ipv6=NO"
    echo "background=NO"
    echo "anonymous_enable=NO"
    echo "local_enable=YES"
    echo "pam_service_name=vsftpd"
    echo "write_enable=NO"
    echo "seccomp_sandbox=NO"
    echo "secure_chroot_dir=$dir/vazio"
    echo "xferlog_enable=NO"
    echo "vsftpd_log_file=$dir/vsftpd.log"
    local banner
    banner=$(jq -r '.banner // empty' <<<"$cfg")
    [ -n "$banner" ] && echo "ftpd_banner=$banner"
  } >"$dir/vsftpd.conf"
  rodar_no_ns "$ns" "$dir/log" "" /usr/sbin/vsftpd "$dir/vsftpd.conf"
}

servidor_lighttpd() {
  local ns="$1" dir="$2/lighttpd" cfg="$3" porta
  porta=$(jq -r '.porta // 80' <<<"$cfg")
  mkdir -p "$dir/www"
  jq -r '(.paginas // {}) | keys[]' <<<"$cfg" | while read -r caminho; do
    mkdir -p "$dir/www$(dirname "$caminho")"
    jq -r --arg c "$caminho" '.paginas[$c]' <<<"$cfg" >"$dir/www$caminho"
  done
  cat >"$dir/lighttpd.conf" <<EOF
server.document-root = "$dir/www"
server.port = $porta
server.bind = "0.0.0.0"
server.errorlog = "$dir/erro.log"
index-file.names = ("index.html")
mimetype.assign = (".html" => "text/html", ".xml" => "text/xml", ".css" => "text/css", ".js" => "application/javascript")
EOF
  rodar_no_ns "$ns" "$dir/log" "" /usr/sbin/lighttpd -D -f "$dir/lighttpd.conf"
}

# nmbd answers the NetBIOS node status; smbd (unless "smbd": false) serves 139 and 445.
servidor_samba() {
  local ns="$1" dir="$2/samba" cfg="$3" ip="$4"
  mkdir -p "$dir"/{pid,lock,state,cache,private,ncalrpc}
  cat >"$dir/smb.conf" <<EOF
[global]
netbios name = $(jq -r '.nome' <<<"$cfg")
workgroup = $(jq -r '.grupo // "WORKGROUP"' <<<"$cfg")
server string = $(jq -r '.descricao // ""' <<<"$cfg")
server role = standalone server
interfaces = $ip/$PREFIXO
bind interfaces only = yes
pid directory = $dir/pid
lock directory = $dir/lock
state directory = $dir/state
cache directory = $dir/cache
private dir = $dir/private
ncalrpc dir = $dir/ncalrpc
passdb backend = tdbsam:$dir/private/passdb.tdb
log file = $dir/log.%m
load printers = no
printcap name = /dev/null
disable spoolss = yes
dns proxy = no
EOF
  local qual
  for qual in nmbd $(jq -r 'if .smbd == false then "" else "smbd" end' <<<"$cfg"); do
    rodar_no_ns "$ns" "$dir/saida.$qual" samba "/usr/sbin/$qual" --foreground --no-process-group --configfile="$dir/smb.conf"
  done
}

servidor_avahi() {
  local ns="$1" dir="$2/avahi" cfg="$3"
  mkdir -p "$dir/servicos"
  cat >"$dir/avahi-daemon.conf" <<EOF
[server]
host-name=$(jq -r '.host' <<<"$cfg")
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=eth0
enable-dbus=no
ratelimit-interval-usec=1000000
ratelimit-burst=1000
[wide-area]
enable-wide-area=no
[publish]
publish-addresses=yes
publish-hinfo=no
publish-workstation=no
EOF
  local n=0
  while read -r s; do
    [ -z "$s" ] && continue
    n=$((n + 1))
    {
      echo '<?xml version="1.0" standalone="no"?>'
      echo '<!DOCTYPE service-group SYSTEM "avahi-service.dtd">'
      echo "<service-group><name>$(jq -r '.instancia' <<<"$s")</name><service>"
      echo "<type>$(jq -r '.tipo' <<<"$s")</type><port>$(jq -r '.porta' <<<"$s")</port>"
      jq -r '(.txt // [])[] | "<txt-record>\(.)</txt-record>"' <<<"$s"
      echo "</service></service-group>"
    } >"$dir/servicos/$n.service"
  done < <(jq -c '(.servicos // [])[]' <<<"$cfg")
  ip netns exec "$ns" setsid sh -c 'mount -t tmpfs tmpfs /run && mkdir -p /run/avahi-daemon &&
      mount --bind "$1" /etc/avahi/services &&
      exec /usr/sbin/avahi-daemon --no-drop-root --no-chroot --no-rlimits -f "$2"' \
    sh "$dir/servicos" "$dir/avahi-daemon.conf" >>"$dir/log" 2>&1 </dev/null &
}

montar_dispositivo() {
  local indice="$1" disp="$2"
  local id ip mac ns dir
  id=$(jq -r '.id' <<<"$disp")
  ip=$(jq -r '.ip' <<<"$disp")
  mac=$(jq -r '.mac' <<<"$disp")
  [[ "$id" =~ ^[a-z0-9-]{1,24}$ ]] || morrer "id de dispositivo inválido: '$id'"
  ns=$(ns_de "$ID" "$id")
  dir="$ESTADO/$ID/$id"
  mkdir -p "$dir"
  novo_ns "$ns"
  if [ "$(jq -r 'if .icmp == false then "nao" else "sim" end' <<<"$disp")" = "nao" ]; then
    sysctl_ns "$ns" net/ipv4/icmp_echo_ignore_all 1
  fi
  # shellcheck disable=SC2046
  ligar_na_ponte "$ns" "v$indice" "$mac" "$PREFIXO" "$ip" $(jq -r '(.ips_extras // [])[]' <<<"$disp")
  # A unit of another subnet that answers the scanner over the link itself (never a default route).
  local rota
  for rota in $(jq -r '(.rotas // [])[]' <<<"$disp"); do ip -n "$ns" route add "$rota" dev eth0; done

  if jq -e 'has("perfil")' <<<"$disp" >/dev/null; then
    jq --arg ip "$ip" --arg mac "$mac" --arg pasta "$PASTA_DESC" '.perfil + {ip: $ip, mac: $mac, pasta: $pasta}' <<<"$disp" >"$dir/perfil.json"
    ip netns exec "$ns" setsid "$FALSO" --perfil "$dir/perfil.json" --pronto "$dir/pronto" \
      >>"$dir/falso.log" 2>&1 </dev/null &
    echo $! >"$dir/falso.pid"
  fi
  local s tipo
  while read -r s; do
    [ -z "$s" ] && continue
    tipo=$(jq -r '.tipo' <<<"$s")
    case "$tipo" in
      sshd) servidor_sshd "$ns" "$dir" ;;
      vsftpd) servidor_vsftpd "$ns" "$dir" "$s" ;;
      lighttpd) servidor_lighttpd "$ns" "$dir" "$s" ;;
      samba) servidor_samba "$ns" "$dir" "$s" "$ip" ;;
      avahi) servidor_avahi "$ns" "$dir" "$s" ;;
      *) morrer "servidor desconhecido '$tipo' em $id" ;;
    esac
  done < <(jq -c '(.servidores // [])[]' <<<"$disp")
}

# A device beyond a point-to-point link without ARP (a VPN, a tunnel): its own namespace
# joined to the scanner's by two tun devices and the relay, the scanner's end named tN with
# the scanner's address and the device's as its peer, so the route to it has no gateway.
montar_remoto() {
  local indice="$1" disp="$2"
  local id ip ns scanner ip_scanner dir
  id=$(jq -r '.id' <<<"$disp")
  ip=$(jq -r '.ip' <<<"$disp")
  [[ "$id" =~ ^[a-z0-9-]{1,24}$ ]] || morrer "id de dispositivo inválido: '$id'"
  ns=$(ns_de "$ID" "$id")
  scanner=$(ns_de "$ID" scanner)
  ip_scanner=$(jq -r '.scanner.ip' "$DESC")
  dir="$ESTADO/$ID/$id"
  mkdir -p "$dir"
  novo_ns "$ns"
  if [ "$(jq -r 'if .icmp == false then "nao" else "sim" end' <<<"$disp")" = "nao" ]; then
    sysctl_ns "$ns" net/ipv4/icmp_echo_ignore_all 1
  fi
  ip -n "$ns" tuntap add dev tun0 mode tun
  ip -n "$ns" addr add "$ip" peer "$ip_scanner" dev tun0
  ip -n "$ns" link set tun0 up
  ip -n "$scanner" tuntap add dev "t$indice" mode tun
  ip -n "$scanner" addr add "$ip_scanner" peer "$ip" dev "t$indice"
  ip -n "$scanner" link set "t$indice" up
  setsid "$TUNEL" "$scanner" "t$indice" "$ns" tun0 --pronto "$dir/tunel" >>"$dir/tunel.log" 2>&1 </dev/null &
  if jq -e 'has("perfil")' <<<"$disp" >/dev/null; then
    jq --arg ip "$ip" --arg pasta "$PASTA_DESC" '.perfil + {ip: $ip, mac: "", pasta: $pasta}' <<<"$disp" >"$dir/perfil.json"
    ip netns exec "$ns" setsid "$FALSO" --perfil "$dir/perfil.json" --pronto "$dir/pronto" \
      >>"$dir/falso.log" 2>&1 </dev/null &
    echo $! >"$dir/falso.pid"
  fi
}

# Every device is ready when its fake wrote its ready file, its TCP ports listen, its
# NetBIOS server is bound, its mDNS server finished announcing its name and, beyond a
# point-to-point link, the relay joined both ends.
pronto() {
  local disp="$1" id ns dir portas p ouvindo
  id=$(jq -r '.id' <<<"$disp")
  ns=$(ns_de "$ID" "$id")
  dir="$ESTADO/$ID/$id"
  if jq -e 'has("perfil")' <<<"$disp" >/dev/null && [ ! -e "$dir/pronto" ]; then
    # A fake that ended before it was ready will never be: say so now.
    kill -0 "$(cat "$dir/falso.pid" 2>/dev/null)" 2>/dev/null || return 2
    return 1
  fi
  if jq -e '.remoto' <<<"$disp" >/dev/null && [ ! -e "$dir/tunel" ]; then return 1; fi
  ouvindo=$(ip netns exec "$ns" ss -Hltn 2>/dev/null | awk '{print $4}' | sed 's/.*://' | sort -u)
  for p in $(jq -r '(.portas // [])[]' <<<"$disp"); do
    grep -qx "$p" <<<"$ouvindo" || return 1
  done
  if jq -e '(.servidores // []) | any(.tipo == "samba")' <<<"$disp" >/dev/null; then
    ip netns exec "$ns" ss -Hlun 2>/dev/null | grep -q ':137 ' || return 1
  fi
  if jq -e '(.servidores // []) | any(.tipo == "avahi")' <<<"$disp" >/dev/null; then
    grep -q "Server startup complete" "$dir/avahi/log" 2>/dev/null || return 1
  fi
  return 0
}

esperar_prontos() {
  local limite=$((SECONDS + 20)) disp falta
  while :; do
    falta=""
    local morto=0 r
    while read -r disp; do
      r=0
      pronto "$disp" || r=$?
      [ $r -eq 0 ] || falta="$falta $(jq -r '.id' <<<"$disp")"
      [ $r -eq 2 ] && morto=1
    done < <(jq -c '(.dispositivos[] | . + {remoto: false}), ((.fora_da_faixa // [])[] | . + {remoto: false}), ((.remotos // [])[] | . + {remoto: true})' "$DESC")
    [ -z "$falta" ] && return 0
    if [ $SECONDS -ge $limite ] || [ $morto -eq 1 ]; then
      erro "dispositivos que não ficaram prontos:$falta"
      for id in $falta; do
        tail -n 5 "$ESTADO/$ID/$id"/*.log "$ESTADO/$ID/$id"/*/log* 2>/dev/null >&2 || true
      done
      return 1
    fi
    sleep 0.2
  done
}

# The isolation this whole design rests on, checked rather than assumed.
conferir_isolamento() {
  local ns links
  for ns in $(ip netns list | awk '{print $1}' | grep "^$PREFIXO_NS-$ID-"); do
    if [ -n "$(ip -n "$ns" route show default)" ]; then morrer "rota padrão em $ns"; fi
  done
  ns=$(ns_de "$ID" scanner)
  links=$(ip -n "$ns" -o link show | awk -F': ' '{print $2}' | sed 's/@.*//' | grep -vx lo | grep -vx 't[0-9]*' | tr '\n' ' ')
  [ "$links" = "eth0 " ] || morrer "o namespace do scanner deveria ter só eth0 e os túneis, tem: $links"
}

montar() {
  DESC_ORIGEM="$1"
  [ -f "$DESC_ORIGEM" ] || morrer "descrição do sítio não encontrada: $DESC_ORIGEM"
  jq -e '.dispositivos and .scanner.ip and .rede' "$DESC_ORIGEM" >/dev/null || morrer "descrição inválida: $DESC_ORIGEM"
  if jq -e '.dispositivos + (.fora_da_faixa // []) | any(has("perfil"))' "$DESC_ORIGEM" >/dev/null; then
    [ -x "$FALSO" ] || morrer "programa dos dispositivos falsos não encontrado: $FALSO (rode make build)"
  fi
  limpar_orfaos
  mkdir -p "$ESTADO/$ID"
  echo "${DONO:-manual}" >"$ESTADO/$ID/dono"
  DESC="$ESTADO/$ID/sitio.json"
  cp "$DESC_ORIGEM" "$DESC"
  # The fakes read recorded answers ("{arquivo:...}") beneath the description's own folder.
  PASTA_DESC="$(cd "$(dirname "$DESC_ORIGEM")" && pwd)"
  PREFIXO=$(jq -r '.rede | split("/")[1]' "$DESC")

  montar_ponte
  montar_scanner
  # Devices are independent of each other: build them all at once.
  local i=0 disp pids=() p falhou=0
  while read -r disp; do
    i=$((i + 1))
    montar_dispositivo "$i" "$disp" &
    pids+=($!)
  done < <(jq -c '.dispositivos[], (.fora_da_faixa // [])[]' "$DESC")
  for p in "${pids[@]}"; do wait "$p" || falhou=1; done
  [ $falhou -eq 0 ] || morrer "falha ao montar dispositivos"
  if jq -e '(.remotos // []) | length > 0' "$DESC" >/dev/null; then
    [ -x "$TUNEL" ] || morrer "programa dos túneis não encontrado: $TUNEL (rode make build)"
    i=0
    while read -r disp; do
      i=$((i + 1))
      montar_remoto "$i" "$disp" || falhou=1
    done < <(jq -c '.remotos[]' "$DESC")
    [ $falhou -eq 0 ] || morrer "falha ao montar dispositivos remotos"
  fi
  conferir_isolamento
  esperar_prontos || morrer "o sítio não ficou pronto"
}

ler_opcoes() {
  ID=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --id)
        ID="$2"
        shift 2
        ;;
      --) break ;;
      *) morrer "opção desconhecida: $1" ;;
    esac
  done
  [ -z "$ID" ] && ID=$(novo_id)
  [[ "$ID" =~ ^[a-z0-9]{1,8}$ ]] || morrer "ID inválido (até 8 letras minúsculas ou dígitos): $ID"
  if ip netns list | awk '{print $1}' | grep -q "^$PREFIXO_NS-$ID-"; then morrer "a execução $ID já existe"; fi
}

cmd_executar() {
  local desc="$1"
  shift
  local opcoes=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    opcoes+=("$1")
    shift
  done
  [ "${1:-}" = "--" ] || morrer "uso: sitio.sh executar SITIO.json [--id ID] -- COMANDO..."
  shift
  [ $# -gt 0 ] || morrer "falta o comando"
  verificar_requisitos
  ler_opcoes "${opcoes[@]+"${opcoes[@]}"}"
  DONO=$$
  trap 'limpar_execucao "$ID"' EXIT
  trap 'exit 130' INT TERM
  montar "$desc"
  # The command runs from this same folder; a relative path to it stays valid.
  [[ "$1" == */* && "$1" != /* ]] && set -- "$PWD/$1" "${@:2}"
  local rc=0
  OSKEL_SITIO="$DESC" OSKEL_SITIO_ID="$ID" OSKEL_SITIO_DIR="$ESTADO/$ID" \
    ip netns exec "$(ns_de "$ID" scanner)" "$@" || rc=$?
  return $rc
}

cmd_criar() {
  local desc="$1"
  shift
  verificar_requisitos
  ler_opcoes "$@"
  MONTADO=0
  trap '[ "$MONTADO" = 1 ] || limpar_execucao "$ID"' EXIT
  trap 'exit 130' INT TERM
  montar "$desc"
  MONTADO=1
  echo "$ID"
  erro "sítio $ID no ar; para usar: ip netns exec $(ns_de "$ID" scanner) COMANDO; para remover: $0 limpar $ID"
}

cmd_ligacao() {
  local acao="$1" id="$2" disp="$3" ns
  ns=$(ns_de "$id" "$disp")
  ip netns list | awk '{print $1}' | grep -qx "$ns" || morrer "dispositivo não encontrado: $disp (execução $id)"
  ip -n "$ns" link set eth0 "$acao"
}

[ $# -ge 1 ] || {
  sed -n '9,18p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
comando="$1"
shift
case "$comando" in
  executar)
    [ $# -ge 1 ] || morrer "falta a descrição do sítio"
    cmd_executar "$@"
    ;;
  criar)
    [ $# -ge 1 ] || morrer "falta a descrição do sítio"
    cmd_criar "$@"
    ;;
  verificar)
    [ $# -ge 1 ] || morrer "falta a descrição do sítio"
    cmd_executar "$1" -- "$RAIZ/tests/integracao/verificar_sitio.sh"
    ;;
  limpar)
    [ $# -ge 1 ] || morrer "uso: sitio.sh limpar ID | --orfaos"
    if [ "$1" = "--orfaos" ]; then limpar_orfaos; else limpar_execucao "$1"; fi
    ;;
  listar)
    ip netns list 2>/dev/null | awk '{print $1}' | grep "^$PREFIXO_NS-" | cut -d- -f2 | sort -u
    ;;
  desligar) cmd_ligacao down "$@" ;;
  religar) cmd_ligacao up "$@" ;;
  ns)
    [ $# -ge 1 ] || morrer "uso: sitio.sh ns ID [DISPOSITIVO]"
    ns_de "$1" "${2:-scanner}"
    ;;
  *) morrer "comando desconhecido: $comando" ;;
esac
