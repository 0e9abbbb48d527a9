#!/usr/bin/env bash
# The Debian package installed into a fresh Debian 12 (scripts/debian_limpo.sh) and used there
# as an installer and a technician would: the maintainer scripts' user, group and data folder,
# the installer commands with the agent's unit checked by systemd-analyze, a technician outside
# and inside the group, the resources found under /usr/share, the completion, an upgrade, and
# removal against purge. Then the hub's package in the same tree: its user and folder, the
# conffile and the certificate made for it, the unit enabled and checked, the installed
# configuration served as it is by the hub's user (in a network namespace of its own: the
# dashboard over HTTPS, a login with an account made from the command line, a site made and
# listed), and removal against purge. Prints how long each step took.
#
#   tests/pacote/testar_deb.sh BUILD
#
# Root only (chroot, dpkg): exit 77 (skip) without it, unless CI is set.
set -euo pipefail
RAIZ=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=$(cd "${1:?uso: $0 BUILD}" && pwd)

if [ "$(id -u)" -ne 0 ]; then
  echo "testar_deb: precisa de root (chroot e dpkg num Debian limpo)" >&2
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi

falhas=0
falhar() {
  echo "FALHA: $*" >&2
  falhas=$((falhas + 1))
}
# confere DESCRIÇÃO ESPERADO OBTIDO
confere() { [ "$2" = "$3" ] || falhar "$1: esperado «$2», obtido «$3»"; }
contem() { grep -qF -- "$2" <<<"$3" || falhar "$1: «$2» não está em «$3»"; }

inicio=$(date +%s.%N)
marca=$inicio
tempo() {
  local agora
  agora=$(date +%s.%N)
  printf 'tempo: %-34s %6.1f s\n' "$1" "$(echo "$agora - $marca" | bc)"
  marca=$agora
}

mapfile -t debs < <("$RAIZ/scripts/pacote.sh" "$BUILD")
deb=${debs[0]}
deb_hub=${debs[1]:-}
[ -n "$deb_hub" ] || falhar "make pacote não gerou o pacote do hub"
tempo "pacote e lintian"

SISTEMA=$(mktemp -d /var/tmp/oskel-debian-teste.XXXXXX)
trap 'rm -rf --one-file-system "$SISTEMA"' EXIT
"$RAIZ/scripts/debian_limpo.sh" "${debs[@]}" "$SISTEMA"
tempo "Debian limpo"

# A command inside the tree, in a mount namespace of its own with /proc (the program finds
# itself through /proc/self/exe); the mount goes with the namespace.
em() {
  unshare --mount --fork -- sh -c 'mount -t proc proc "$0/proc" && exec chroot "$0" "$@"' "$SISTEMA" \
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
}
# The same as the technician `tecnico`.
como_tecnico() { em runuser -u tecnico -- env HOME=/home/tecnico "$@"; }

cp "$deb" "$SISTEMA/tmp/oskel-scanner.deb"
em dpkg -i /tmp/oskel-scanner.deb >/dev/null || falhar "dpkg -i"
tempo "dpkg -i"

confere "executável" "/usr/bin/oskel-scanner" "$(em sh -c 'command -v oskel-scanner')"
for f in /usr/share/oskel-scanner/data/oui.dat.gz /usr/share/applications/oskel-scanner.desktop \
  /usr/share/icons/hicolor/256x256/apps/oskel-scanner.png /usr/share/man/man1/oskel-scanner.1.gz \
  /usr/share/bash-completion/completions/oskel-scanner /lib/systemd/system/corvexapro-agente.service \
  /usr/share/oskel-scanner/guia/index.html /usr/share/oskel-scanner/guia/estilo.css; do
  [ -s "$SISTEMA$f" ] || falhar "falta $f"
done
# Every page of the guide, as the window's Ajuda opens it from there.
for md in "$RAIZ"/docs/guia/*.md; do
  pagina=/usr/share/oskel-scanner/guia/$(basename "$md" .md).html
  [ -s "$SISTEMA$pagina" ] || falhar "falta $pagina"
done
grupo=$(em getent group corvexapro | cut -d: -f3)
[ -n "$grupo" ] || falhar "sem o grupo corvexapro"
IFS=: read -r _ _ uid_usuario gid_usuario _ _ shell_usuario < <(em getent passwd corvexapro) || falhar "sem o usuário corvexapro"
confere "grupo do usuário corvexapro" "$grupo" "${gid_usuario:-}"
confere "shell do usuário corvexapro" "/usr/sbin/nologin" "${shell_usuario:-}"
confere "pasta de dados" "3770 ${uid_usuario:-} $grupo" "$(stat -c '%a %u %g' "$SISTEMA/var/lib/CorvexaPro")"
em systemd-analyze verify /lib/systemd/system/corvexapro-agente.service || falhar "systemd-analyze verify da unidade do pacote"

confere "--version" "Oskel Scanner 9.3.0" "$(em oskel-scanner --version)"
confere "--versao" "Oskel Scanner 9.3.0" "$(em oskel-scanner --versao)"
contem "--ajuda" "oskel-scanner --varrer ALVO [opções]" "$(em oskel-scanner --ajuda)"
status=$(em oskel-scanner --status)
contem "--status" "Dados: /var/lib/CorvexaPro" "$status"
contem "--status" "Tarefa agendada: não" "$status"
confere "grupo da pasta depois do root" "$grupo" "$(stat -c '%g' "$SISTEMA/var/lib/CorvexaPro")"
tempo "--version, --ajuda, --status"

# No systemd runs in the tree: the unit is written and enabled, and starts at the next boot.
saida=$(em oskel-scanner --instalar-servico) || falhar "--instalar-servico saiu com $?"
confere "--instalar-servico" "OK: tarefa 'corvexapro-agente.service' criada; não foi possível iniciá-la agora (o systemd não está rodando neste sistema; o serviço inicia no próximo boot)." "$saida"
unidade=/etc/systemd/system/corvexapro-agente.service
[ -s "$SISTEMA$unidade" ] || falhar "--instalar-servico não gravou $unidade"
[ -L "$SISTEMA/etc/systemd/system/multi-user.target.wants/corvexapro-agente.service" ] || falhar "unidade não ativada"
contem "unidade" "ExecStart=/usr/bin/oskel-scanner --agente" "$(cat "$SISTEMA$unidade")"
confere "a unidade do pacote é a que --instalar-servico grava" "" \
  "$(diff "$SISTEMA/lib/systemd/system/corvexapro-agente.service" "$SISTEMA$unidade" 2>&1)"
verificacao=$(em systemd-analyze verify "$unidade" 2>&1) || falhar "systemd-analyze verify: $verificacao"
confere "avisos do systemd-analyze" "" "$verificacao"
contem "--status com a tarefa" "Tarefa agendada: sim" "$(em oskel-scanner --status)"
confere "ultima-operacao.txt" "$(em oskel-scanner --status)" "$(cat "$SISTEMA/var/lib/CorvexaPro/ultima-operacao.txt")"
tempo "--instalar-servico e verify"

confere "--remover-servico" "OK: agente removido." "$(em oskel-scanner --remover-servico)"
[ ! -e "$SISTEMA$unidade" ] || falhar "--remover-servico deixou $unidade"
[ ! -e "$SISTEMA/etc/systemd/system/multi-user.target.wants/corvexapro-agente.service" ] || falhar "ativação ficou"
tempo "--remover-servico"

# A technician outside the group works in a folder of their own, and is told why; inside it,
# in the folder the agent uses. The resources come from /usr/share/oskel-scanner.
em useradd -m -s /bin/bash tecnico
saida=$(como_tecnico oskel-scanner --status 2>&1)
contem "técnico fora do grupo" "Dados: /home/tecnico/.local/share/CorvexaPro" "$saida"
contem "técnico fora do grupo" "sudo usermod -aG corvexapro" "$saida"
em usermod -aG corvexapro tecnico
contem "técnico no grupo" "Dados: /var/lib/CorvexaPro" "$(como_tecnico oskel-scanner --status)"
printf '10.0.0.5 00:1A:3F:12:34:56\n' >"$SISTEMA/tmp/lista.txt"
saida=$(como_tecnico oskel-scanner --importar /tmp/lista.txt 2>&1)
contem "base de fabricantes" "00:1A:3F:12:34:56  Intelbras" "$saida"
saida=$(como_tecnico oskel-scanner --varrer 127.0.0.1 --modo rapido --json - 2>&1)
contem "--varrer no loopback" '"ip": "127.0.0.1"' "$saida"
grep -q "não foi encontrad" <<<"$saida" && falhar "recurso não encontrado: $saida"
completar=$(em bash -c 'source /usr/share/bash-completion/completions/oskel-scanner; COMP_WORDS=(oskel-scanner --varrer 10.0.0.1 --mo); COMP_CWORD=3; _oskel_scanner; echo "${COMPREPLY[*]}"')
contem "completar do bash" "--modo" "$completar"
tempo "técnico, recursos, completar"

# Upgrade (the same package again): the agent's start and the data stay; then removal keeps
# them, and only purge takes them.
em oskel-scanner --instalar-servico >/dev/null || falhar "--instalar-servico (de novo)"
em dpkg -i /tmp/oskel-scanner.deb >/dev/null || falhar "dpkg -i (atualização)"
[ -s "$SISTEMA$unidade" ] || falhar "a atualização tirou a unidade"
contem "--status depois da atualização" "Tarefa agendada: sim" "$(em oskel-scanner --status)"
em dpkg -r oskel-scanner >/dev/null || falhar "dpkg -r"
[ ! -e "$SISTEMA/usr/bin/oskel-scanner" ] || falhar "dpkg -r deixou o executável"
[ -s "$SISTEMA/var/lib/CorvexaPro/ultima-operacao.txt" ] || falhar "dpkg -r apagou a pasta de dados"
[ -s "$SISTEMA$unidade" ] || falhar "dpkg -r apagou a unidade do agente"
em dpkg -P oskel-scanner >/dev/null || falhar "dpkg -P"
[ ! -e "$SISTEMA/var/lib/CorvexaPro" ] || falhar "dpkg -P deixou a pasta de dados"
[ ! -e "$SISTEMA$unidade" ] || falhar "dpkg -P deixou a unidade do agente"
[ ! -e "$SISTEMA/etc/systemd/system/multi-user.target.wants/corvexapro-agente.service" ] || falhar "dpkg -P deixou a ativação"
tempo "atualização, remoção, expurgo"

# The hub. Its checks run inside a mount and network namespace of their own (its 0.0.0.0:8443
# is that namespace's, and the requests go to its loopback); they print their failures.
hub_no_ar() {
  local falhas=0 pid url=https://127.0.0.1:8443 ca="$SISTEMA/etc/oskel-hub/certificado.pem" jar="$SISTEMA/tmp/cookies"
  ip link set lo up && mount -t proc proc "$SISTEMA/proc" || { echo "FALHA: namespace do hub" >&2; return 1; }
  # As the unit runs it: the hub's user and group, its umask; exec, so that $! is the hub.
  hub() {
    umask 027
    exec chroot "$SISTEMA" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME=/nonexistent \
      setpriv --reuid=oskel-hub --regid=oskel-hub --init-groups oskel-hub --config /etc/oskel-hub/hub.json "$@"
  }
  pedir() { curl -sS --max-time 10 --cacert "$ca" -b "$jar" -c "$jar" "$@"; }

  (hub) 2>"$SISTEMA/tmp/hub.log" &
  pid=$!
  for _ in $(seq 100); do
    grep -q "ouvindo em https://0.0.0.0:8443" "$SISTEMA/tmp/hub.log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  contem "hub no ar" "ouvindo em https://0.0.0.0:8443 (banco sqlite:/var/lib/oskel-hub/hub.db" "$(cat "$SISTEMA/tmp/hub.log")"
  contem "painel por HTTPS com o certificado do pacote" "<title>Oskel Hub" "$(pedir "$url/" 2>&1)"
  contem "sessão antes da conta" '"tem_contas":false' "$(pedir "$url/api/sessao" 2>&1)"
  confere "banco do hub" "640 $uid_hub" "$(stat -c '%a %u' "$SISTEMA/var/lib/oskel-hub/hub.db" 2>&1)"

  contem "criar-conta" "OK: conta 'admin' criada." "$(printf 'senha-do-painel-1\n' | (hub criar-conta admin) 2>&1)"
  local csrf
  csrf=$(pedir "$url/api/sessao" | sed -n 's/.*"csrf_login":"\([^"]*\)".*/\1/p')
  contem "login com a conta da linha de comando" '"usuario":"admin"' \
    "$(pedir -H "x-csrf-token: $csrf" -H 'Content-Type: application/json' \
      --data '{"usuario":"admin","senha":"senha-do-painel-1"}' "$url/api/login" 2>&1)"
  local codigo
  codigo=$( (hub codigo --local "Condomínio Azul") 2>/dev/null)
  [[ $codigo =~ ^[A-Z0-9]{4}-[A-Z0-9]{4}-[A-Z0-9]{4}$ ]] || falhar "codigo: «$codigo»"
  contem "locais" "Condomínio Azul" "$( (hub locais) 2>&1)"
  contem "locais no painel" "Condomínio Azul" "$(pedir "$url/api/locais" 2>&1)"

  kill -TERM "$pid"
  wait "$pid" || falhar "o hub saiu com $? ao SIGTERM"
  contem "hub parado" "Encerrando (sinal 15)" "$(cat "$SISTEMA/tmp/hub.log")"
  return "$falhas"
}

cp "$deb_hub" "$SISTEMA/tmp/oskel-hub.deb"
em dpkg -i /tmp/oskel-hub.deb >/dev/null || falhar "dpkg -i oskel-hub"
tempo "dpkg -i oskel-hub"

confere "executável do hub" "/usr/bin/oskel-hub" "$(em sh -c 'command -v oskel-hub')"
grupo_hub=$(em getent group oskel-hub | cut -d: -f3)
[ -n "$grupo_hub" ] || falhar "sem o grupo oskel-hub"
IFS=: read -r _ _ uid_hub gid_hub _ casa_hub shell_hub < <(em getent passwd oskel-hub) || falhar "sem o usuário oskel-hub"
confere "usuário oskel-hub" "$grupo_hub /nonexistent /usr/sbin/nologin" "${gid_hub:-} ${casa_hub:-} ${shell_hub:-}"
[ "${uid_hub:-0}" -gt 0 ] && [ "${uid_hub:-0}" -lt 1000 ] || falhar "oskel-hub não é um usuário do sistema: «${uid_hub:-}»"
confere "pasta de dados do hub" "750 ${uid_hub:-} $grupo_hub" "$(stat -c '%a %u %g' "$SISTEMA/var/lib/oskel-hub")"
contem "conffile" "/etc/oskel-hub/hub.json" "$(em dpkg-query --showformat='${Conffiles}' --show oskel-hub)"
confere "hub.json do pacote" "" "$(diff "$RAIZ/packaging/oskel-hub.json" "$SISTEMA/etc/oskel-hub/hub.json" 2>&1)"
confere "chave do certificado" "640 0 $grupo_hub" "$(stat -c '%a %u %g' "$SISTEMA/etc/oskel-hub/chave.pem" 2>&1)"
[ -L "$SISTEMA/etc/systemd/system/multi-user.target.wants/oskel-hub.service" ] || falhar "unidade do hub não ativada"
verificacao=$(em systemd-analyze verify /lib/systemd/system/oskel-hub.service 2>&1) ||
  falhar "systemd-analyze verify oskel-hub.service: $verificacao"
confere "avisos do systemd-analyze (hub)" "" "$verificacao"
tempo "usuário, pastas, unidade do hub"

export SISTEMA uid_hub
export -f falhar confere contem
# In a PID namespace too: whatever it leaves running ends with it.
unshare --mount --net --pid --fork --kill-child -- bash -c "set -uo pipefail; $(declare -f hub_no_ar); hub_no_ar" || {
  n=$?
  falhas=$((falhas + n))
  sed 's/^/hub.log: /' "$SISTEMA/tmp/hub.log" >&2
}
tempo "hub servindo, criar-conta, locais"

# An upgrade (the same package again) keeps the data and the certificate; removal keeps the
# configuration and the data; purge takes them (the user stays).
certificado=$(sha256sum <"$SISTEMA/etc/oskel-hub/certificado.pem")
em dpkg -i /tmp/oskel-hub.deb >/dev/null || falhar "dpkg -i oskel-hub (atualização)"
confere "certificado depois da atualização" "$certificado" "$(sha256sum <"$SISTEMA/etc/oskel-hub/certificado.pem")"
[ -s "$SISTEMA/var/lib/oskel-hub/hub.db" ] || falhar "a atualização apagou o banco do hub"
em dpkg -r oskel-hub >/dev/null || falhar "dpkg -r oskel-hub"
[ ! -e "$SISTEMA/usr/bin/oskel-hub" ] || falhar "dpkg -r deixou o hub"
for f in /var/lib/oskel-hub/hub.db /etc/oskel-hub/hub.json /etc/oskel-hub/chave.pem; do
  [ -s "$SISTEMA$f" ] || falhar "dpkg -r apagou $f"
done
em dpkg -P oskel-hub >/dev/null || falhar "dpkg -P oskel-hub"
for f in /var/lib/oskel-hub /etc/oskel-hub /etc/systemd/system/multi-user.target.wants/oskel-hub.service \
  /etc/systemd/system/oskel-hub.service; do
  [ ! -e "$SISTEMA$f" ] && [ ! -L "$SISTEMA$f" ] || falhar "dpkg -P deixou $f"
done
em getent passwd oskel-hub >/dev/null || falhar "dpkg -P tirou o usuário oskel-hub"
tempo "atualização, remoção e expurgo do hub"

printf 'tempo: %-34s %6.1f s\n' "total" "$(echo "$(date +%s.%N) - $inicio" | bc)"
if [ "$falhas" -gt 0 ]; then
  echo "testar_deb: $falhas falha(s)" >&2
  exit 1
fi
echo "testar_deb: pacotes do scanner e do hub instalados, usados e removidos num Debian 12 limpo"
