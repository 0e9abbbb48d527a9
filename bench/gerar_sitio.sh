#!/usr/bin/env bash
# A site where every address of a network is a live host, for scripts/bench.sh:
#   bench/gerar_sitio.sh REDE/PREFIXO NAMESPACES [roteada] > sitio.json
# The scanner takes the first host address; the others are spread over NAMESPACES devices
# (one MAC each, the rest of their share as extra addresses), which answer ICMP and ARP
# and have no open port. With `roteada` the scanner's link is only the first /24: the rest
# of the network sits on the device at .2, reached through it as a gateway, so the scan
# learns no neighbour entry there and falls back on its TCP connects.
set -euo pipefail
REDE="${1:?uso: gerar_sitio.sh REDE/PREFIXO NAMESPACES [roteada]}"
GRUPOS="${2:?uso: gerar_sitio.sh REDE/PREFIXO NAMESPACES [roteada]}"
ROTEADA="${3:-}"
jq -n --arg rede "$REDE" --argjson grupos "$GRUPOS" --argjson roteada "$([ "$ROTEADA" = roteada ] && echo true || echo false)" '
  def num: split(".") | map(tonumber) | .[0] * 16777216 + .[1] * 65536 + .[2] * 256 + .[3];
  def ip: [(. / 16777216 | floor) % 256, (. / 65536 | floor) % 256, (. / 256 | floor) % 256, . % 256]
          | map(tostring) | join(".");
  def hex2: [(. / 16 | floor), . % 16] | map("0123456789ABCDEF"[.:.+1]) | join("");
  def disp($g; $ips): {id: "vivos-\($g)", ip: ($ips[0] | ip), ips_extras: ($ips[1:] | map(ip)),
                       mac: "02:4F:53:4B:\(($g / 256 | floor) | hex2):\(($g % 256) | hex2)", portas: []};
  ($rede | split("/")) as [$base, $bits]
  | ($base | num) as $inicio
  | (pow(2; 32 - ($bits | tonumber))) as $tamanho
  | (if $roteada then 256 else $tamanho end) as $enlace
  | [range($inicio + 2; $inicio + $enlace - 1)] as $locais
  | [range($inicio + $enlace; $inicio + $tamanho - 1)] as $distantes
  | (if $roteada then [[$locais[0]] + $distantes] + [$locais[1:]] else [$locais] end) as $partes
  | ($partes[-1] | length) as $resto
  | (($resto / ($grupos - ($partes | length) + 1)) | ceil) as $cota
  | ($partes[:-1] + [range(0; $resto; $cota) as $k | $partes[-1][$k:$k + $cota]]) as $grupos_ips
  | {nome: "Rede \($rede) com todos os endereços ativos\(if $roteada then " (atrás de um roteador)" else "" end)",
     rede: (if $roteada then "\($base)/24" else $rede end), alvo: $rede,
     scanner: ({ip: ($inicio + 1 | ip), mac: "02:4F:53:4B:20:01"}
               + (if $roteada then {rotas: [{destino: $rede, via: ($inicio + 2 | ip)}]} else {} end)),
     dispositivos: [range(0; $grupos_ips | length) as $g | disp($g; $grupos_ips[$g])]}'
