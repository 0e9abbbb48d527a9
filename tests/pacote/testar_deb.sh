#!/usr/bin/env bash
# The Debian package installed into a fresh Debian 12 (scripts/debian_limpo.sh) and used there
# as an installer and a technician would: the maintainer scripts' user, group and data folder,
# the installer commands with the agent's unit checked by systemd-analyze, a technician outside
# and inside the group, the resources found under /usr/share, the completion, an upgrade, and
# removal against purge. Prints how long each step took.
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

deb=$("$RAIZ/scripts/pacote.sh" "$BUILD" | tail -1)
tempo "pacote e lintian"

SISTEMA=$(mktemp -d /var/tmp/oskel-debian-teste.XXXXXX)
trap 'rm -rf --one-file-system "$SISTEMA"' EXIT
"$RAIZ/scripts/debian_limpo.sh" "$deb" "$SISTEMA"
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

printf 'tempo: %-34s %6.1f s\n' "total" "$(echo "$(date +%s.%N) - $inicio" | bc)"
if [ "$falhas" -gt 0 ]; then
  echo "testar_deb: $falhas falha(s)" >&2
  exit 1
fi
echo "testar_deb: pacote instalado, usado e removido num Debian 12 limpo"
