/*
 * Holds the table of command line options and reads a line against it. ler_linha looks up each
 * argument, checks and stores its value under the option's main name, then picks one use by
 * priority and verifies that the options given go together. Only the first error is kept, in the
 * result, and nothing is thrown for a bad line. The accessors of Linha read the stored values
 * afterwards, and the help texts are written from the same table, so a new option is described in
 * one place.
 */
#include "app/opcoes.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "core/base/texto.hpp"
#include "core/base/versao.hpp"
#include "core/monitoramento/identificacao_autenticada.hpp"
#include "core/monitoramento/monitor.hpp"
#include "core/varredura/modos.hpp"
#include "core/varredura/scanner.hpp"

namespace oskel::app {

namespace {

// The uses that exclude one another on a line. The installer commands and the agent are outside,
// so they may stand beside others and PRIORIDADE decides.
constexpr Usos FRENTES = bit(Uso::varrer) | bit(Uso::documentar) | bit(Uso::importar) | bit(Uso::monitorar);
constexpr Usos DOCUMENTOS = bit(Uso::varrer) | bit(Uso::documentar);

// The same parser that reads the lines of --logins, so both options accept the same logins.
bool eh_login(std::string_view v) { return identificacao_autenticada::ler_login(v).has_value(); }

bool eh_faixa_dhcp(std::string_view v) {
  auto traco = v.find('-');
  return traco != std::string_view::npos && !texto_util::aparar(std::string(v.substr(0, traco))).empty() &&
         !texto_util::aparar(std::string(v.substr(traco + 1))).empty();
}

// Taken from the scanner's own list, so a new mode is accepted and shown without touching the
// table.
std::vector<std::string> nomes_dos_modos() {
  std::vector<std::string> r;
  for (const auto& m : modos::MODOS) r.emplace_back(m.nome);
  return r;
}

// An entry with `comando` starts a use; one with `usos` modifies the uses in its bits. `requer`
// asks for at least one of the options named, `falta` is the message for a missing value, and
// `invalido` the one for a bad value, with {} replaced by what was typed. The order here is the
// order of the options in the help and of the names in messages.
std::vector<Opcao> montar_tabela() {
  // Feeds the help and the error of --intervalo, so the texts follow the monitor's limit.
  const std::string intervalo_minimo = std::to_string(monitor::INTERVALO_MINIMO);
  return {
      // ---- the agent
      {.nome = "--agente",
       .sinonimos = {"--monitor"},
       .comando = Uso::agente,
       .ajuda = "roda o agente em segundo plano (o serviço do sistema o inicia assim)"},

      // ---- the scan and what it writes
      {.nome = "--varrer",
       .comando = Uso::varrer,
       .valor = Valor::texto,
       .marcador = "ALVO",
       .ajuda = "o IP ou a faixa a varrer",
       .falta =
           "falta o alvo depois de --varrer (por exemplo: oskel-scanner --varrer 192.168.1.0/24). Informe um IP ou "
           "uma faixa."},
      {.nome = "--modo",
       .usos = bit(Uso::varrer),
       .valor = Valor::escolha,
       .ajuda = "rapido só descobre e testa as portas; completo também identifica cada equipamento; profundo espera "
                "mais e testa todas as portas (padrão: completo)",
       .escolhas = nomes_dos_modos(),
       .invalido = "Modo desconhecido: {}"},
      {.nome = "--portas",
       .usos = bit(Uso::varrer),
       .valor = Valor::escolha,
       .ajuda = "portas testadas em cada equipamento (padrão: conhecidas)",
       .escolhas = {std::string(scanner::ALCANCE_CONHECIDAS), std::string(scanner::ALCANCE_COMUNS),
                    std::string(scanner::ALCANCE_ESTENDIDO), std::string(scanner::ALCANCE_COMPLETO)},
       .invalido = "Faixa de portas desconhecida: {}"},
      {.nome = "--json",
       .usos = bit(Uso::varrer) | bit(Uso::importar) | bit(Uso::monitorar),
       .valor = Valor::arquivo,
       .marcador = "ARQ",
       .ajuda = "grava o resultado em JSON (\"-\" para a saída padrão)"},
      {.nome = "--csv",
       .usos = DOCUMENTOS,
       .valor = Valor::arquivo,
       .marcador = "ARQ",
       .ajuda = "grava a lista dos equipamentos em CSV",
       .falta = "informe o arquivo depois de --csv."},
      {.nome = "--pdf",
       .usos = DOCUMENTOS,
       .valor = Valor::arquivo,
       .marcador = "ARQ",
       .ajuda = "grava o relatório do local em PDF",
       .falta = "informe o arquivo depois de --pdf."},
      {.nome = "--cliente",
       .usos = DOCUMENTOS,
       .valor = Valor::texto,
       .marcador = "NOME",
       .ajuda = "nome do cliente no PDF",
       .requer = {"--pdf"}},
      {.nome = "--credenciais",
       .usos = DOCUMENTOS,
       .ajuda = "inclui usuários e senhas dos equipamentos no PDF e no CSV",
       .requer = {"--pdf", "--csv"}},
      {.nome = "--paralelo",
       .usos = bit(Uso::varrer),
       .valor = Valor::inteiro,
       .marcador = "N",
       .ajuda = "descobertas simultâneas, para alvos grandes",
       .minimo = 1,
       .maximo = 4096},
      {.nome = "--logins",
       .usos = bit(Uso::varrer),
       .valor = Valor::arquivo,
       .marcador = "ARQ",
       .ajuda = "identifica modelo e nome pelo acesso autenticado dos equipamentos, com os logins do arquivo "
                "(um usuario:senha por linha; só o dono pode ler o arquivo; \"-\" para a entrada padrão); uma "
                "tentativa por login, nunca mostrado"},
      {.nome = "--login",
       .usos = bit(Uso::varrer),
       .valor = Valor::texto,
       .marcador = "USUARIO:SENHA",
       .ajuda = "(repetível) o mesmo com um login na linha de comando, que outros usuários deste computador podem ver "
                "na lista de processos: prefira --logins",
       .repetivel = true,
       .falta = "--login precisa de USUARIO:SENHA.",
       .invalido = "--login precisa de USUARIO:SENHA.",
       .conferir = eh_login},
      {.nome = "--saude",
       .usos = bit(Uso::varrer),
       .ajuda = "depois da varredura (modo completo ou profundo): quem grava cada câmera, se o vídeo chega e se os "
                "relógios estão certos, com os usuários e senhas cadastrados e os de --logins e --login"},
      {.nome = "--livres",
       .usos = bit(Uso::varrer),
       .valor = Valor::inteiro,
       .marcador = "[N]",
       .ajuda = "endereços livres da faixa e sugestão para N equipamentos novos (1 sem N)",
       .opcional = true,
       .minimo = 1,
       .maximo = 65536,
       .invalido = "--livres precisa de um número de equipamentos de 1 a 65536 (ex.: --livres 4)."},
      {.nome = "--dhcp",
       .usos = bit(Uso::varrer),
       .valor = Valor::texto,
       .marcador = "INICIO-FIM",
       .ajuda = "com --livres: a faixa do servidor DHCP, evitada na sugestão",
       .requer = {"--livres"},
       .falta = "--dhcp precisa da faixa do DHCP como INICIO-FIM (ex.: --dhcp 192.168.1.100-192.168.1.200).",
       .invalido = "--dhcp precisa da faixa do DHCP como INICIO-FIM (ex.: --dhcp 192.168.1.100-192.168.1.200).",
       .conferir = eh_faixa_dhcp},

      // ---- the other front ends
      {.nome = "--documentar",
       .comando = Uso::documentar,
       .valor = Valor::arquivo,
       .marcador = "VARREDURA.json",
       .ajuda = "a varredura salva com --json, ou um projeto",
       .falta = "informe o arquivo JSON da varredura ou do projeto depois de --documentar."},
      {.nome = "--importar",
       .comando = Uso::importar,
       .valor = Valor::arquivo,
       .marcador = "ARQ",
       .ajuda = "a lista de outro programa, ou o CSV exportado por este",
       .falta = "informe o arquivo da lista: oskel-scanner --importar ARQ"},
      {.nome = "--monitorar",
       .comando = Uso::monitorar,
       .valor = Valor::arquivo,
       .marcador = "ARQ",
       .ajuda = "o projeto ou a varredura salva com --json",
       .falta = "informe o projeto ou a varredura salva (JSON) depois de --monitorar."},
      {.nome = "--intervalo",
       .usos = bit(Uso::monitorar),
       .valor = Valor::inteiro,
       .marcador = "S",
       .ajuda = "segundos entre as passagens (padrão: 20; mínimo: " + intervalo_minimo + ")",
       .minimo = 1,
       .maximo = 86400,
       .invalido =
           "--intervalo precisa de um número inteiro positivo de segundos (o mínimo é " + intervalo_minimo + ")."},
      {.nome = "--vezes",
       .usos = bit(Uso::monitorar),
       .valor = Valor::inteiro,
       .marcador = "N",
       .ajuda = "para depois de N passagens (sem ela, até Ctrl+C)",
       .minimo = 1,
       .maximo = std::numeric_limits<long long>::max(),
       .invalido = "--vezes precisa de um número inteiro de passagens (1 ou mais)."},
      {.nome = "--http",
       .usos = bit(Uso::monitorar),
       .valor = Valor::inteiro,
       .marcador = "PORTA",
       .ajuda = "publica /status e /health nessa porta (0: o sistema escolhe)",
       .minimo = 0,
       .maximo = 65535,
       .invalido = "--http precisa do número da porta (1 a 65535; 0 deixa o sistema escolher)."},
      {.nome = "--status-arquivo",
       .usos = bit(Uso::monitorar),
       .valor = Valor::arquivo,
       .marcador = "ARQ",
       .ajuda = "grava o status de cada passagem nesse arquivo"},

      // ---- installer and support commands
      {.nome = "--registrar",
       .comando = Uso::registrar,
       .valor = Valor::texto,
       .marcador = "CODIGO",
       .ajuda = "o código de instalação (12 letras/números) dado pelo Oskel Hub",
       // Left out, the registration refuses the empty code with its own message, which
       // reaches the installer's outcome file.
       .opcional = true},
      {.nome = "--nome",
       .usos = bit(Uso::registrar),
       .valor = Valor::texto,
       .marcador = "NOME",
       .ajuda = "nome deste local no Oskel Hub"},
      {.nome = "--hub",
       .usos = bit(Uso::registrar),
       .valor = Valor::texto,
       .marcador = "URL",
       .ajuda = "o endereço de um Oskel Hub próprio (https://servidor/functions/v1), guardado com o pareamento para o "
                "agente"},
      {.nome = "--hub-ca",
       .usos = bit(Uso::registrar),
       .valor = Valor::arquivo,
       .marcador = "ARQ",
       .ajuda = "as autoridades (PEM) em que confiar para o certificado desse Oskel Hub, no lugar das do sistema; "
                "guardadas na pasta de dados com o pareamento"},
      {.nome = "--instalar-servico",
       .comando = Uso::instalar_servico,
       .ajuda = "ativa o agente ao ligar o computador e o inicia (precisa de administrador); depois de --registrar, "
                "só quando o registro deu certo"},
      {.nome = "--remover-servico",
       .comando = Uso::remover_servico,
       .ajuda = "desativa o agente ao ligar o computador"},
      {.nome = "--status", .comando = Uso::status, .ajuda = "versão, pasta de dados, registro no Oskel Hub e agente"},
      {.nome = "--versao", .sinonimos = {"--version"}, .comando = Uso::versao, .ajuda = "mostra a versão"},
      {.nome = "--ajuda", .sinonimos = {"--help", "-h"}, .comando = Uso::ajuda, .ajuda = "mostra esta ajuda"},
  };
}

// The order in which the uses are chosen: an installer command always wins, then the agent.
constexpr Uso PRIORIDADE[] = {
    Uso::registrar, Uso::instalar_servico, Uso::remover_servico, Uso::status,     Uso::agente,   Uso::ajuda,
    Uso::versao,    Uso::varrer,           Uso::importar,        Uso::documentar, Uso::monitorar};

// The whole text must be a number that fits: "4x", an empty text and an overflow all give nothing.
// from_chars takes a minus but no plus, so a leading plus is dropped first and "+4" is 4.
std::optional<long long> inteiro_de(std::string_view s) {
  long long v = 0;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [fim, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || fim != s.data() + s.size()) return std::nullopt;
  return v;
}

// Replaces the first {} only, and a value that itself holds {} is left as typed. A message without
// the mark comes back unchanged.
std::string substituir_valor(std::string modelo, std::string_view valor) {
  auto pos = modelo.find("{}");
  if (pos != std::string::npos) modelo.replace(pos, 2, valor);
  return modelo;
}

// "a", "a ou b", "a, b ou c" (or with "e").
std::string lista(const std::vector<std::string>& itens, std::string_view conjuncao) {
  std::string r;
  for (std::size_t i = 0; i < itens.size(); ++i) {
    // Only the last item gets the conjunction, and a single item stands bare.
    if (i > 0) r += i + 1 == itens.size() ? " " + std::string(conjuncao) + " " : ", ";
    r += itens[i];
  }
  return r;
}
std::string lista_ou(const std::vector<std::string>& itens) { return lista(itens, "ou"); }

// What is wrong with a value of that option; empty when it is good.
std::string conferir_valor(const Opcao& o, const std::string& v) {
  switch (o.valor) {
    case Valor::escolha: {
      // Compared exactly, capitals included.
      if (std::find(o.escolhas.begin(), o.escolhas.end(), v) != o.escolhas.end()) return {};
      auto modelo = o.invalido.empty() ? "Valor desconhecido para " + o.nome + ": {}" : o.invalido;
      return substituir_valor(modelo, v) + " (use " + lista_ou(o.escolhas) + ").";
    }
    case Valor::inteiro: {
      auto n = inteiro_de(v);
      // Both limits are included: --http takes 0 and 65535 and refuses 65536. Text that is no
      // number ends in the same message as a number out of range.
      if (n && *n >= o.minimo && *n <= o.maximo) return {};
      if (!o.invalido.empty()) return substituir_valor(o.invalido, v);
      return o.nome + " precisa de um número de " + std::to_string(o.minimo) + " a " + std::to_string(o.maximo) + ".";
    }
    default:
      // Text and file values without a check of their own pass as they are, even empty.
      if (!o.conferir || o.conferir(v)) return {};
      return o.invalido.empty() ? "Valor inválido para " + o.nome + "." : substituir_valor(o.invalido, v);
  }
}

// An argument that is an option of its own rather than the value of the one before it:
// "--x", and the short synonyms ("-h"). "-", "-3" are values.
bool parece_opcao(std::string_view a) {
  // Known or not: in "--csv --pfd" the file is reported missing instead of becoming "--pfd". A
  // value that does begin with two hyphens has to be written as --opcao=valor.
  if (a.size() > 2 && a.substr(0, 2) == "--") return true;
  return a.size() == 2 && a[0] == '-' && achar_opcao(a) != nullptr;
}

// For names written in the program, not typed by the user. It wants the main name, since values
// are stored under it; a synonym or a misspelling throws even when the line does not have the
// option, so the mistake shows on the first run.
const Opcao& opcao_da_linha(std::string_view nome) {
  const Opcao* o = achar_opcao(nome);
  if (!o || o->nome != nome) throw std::logic_error("opção fora da tabela: " + std::string(nome));
  return *o;
}

// For messages: the uses of --cliente give "--varrer ou --documentar".
std::string nomes_dos_comandos(Usos usos) {
  std::vector<std::string> nomes;
  for (const auto& o : tabela_opcoes())
    if (o.comando && (usos & bit(*o.comando))) nomes.push_back(o.nome);
  return lista_ou(nomes);
}

}  // namespace

// Built on the first call and never changed, so pointers and references to its entries hold for
// the rest of the program.
const std::vector<Opcao>& tabela_opcoes() {
  static const std::vector<Opcao> tabela = montar_tabela();
  return tabela;
}

// Exact match on the main name or a synonym, null when there is none. A synonym leads to the main
// entry: --monitor gives --agente.
const Opcao* achar_opcao(std::string_view nome) {
  for (const auto& o : tabela_opcoes()) {
    if (o.nome == nome) return &o;
    for (const auto& s : o.sinonimos)
      if (s == nome) return &o;
  }
  return nullptr;
}

// The help and the man page show the uses in this order, and a use missing here appears in
// neither, even with its options in the table.
const std::vector<DescricaoUso>& usos_descritos() {
  static const std::vector<DescricaoUso> usos = {
      {Uso::janela, "abre a janela"},
      {Uso::agente, "roda o agente em segundo plano (sinônimo: --monitor)"},
      {Uso::varrer,
       "varre o alvo como a aba de varredura: descobre, identifica e classifica cada equipamento, mostra a tabela e "
       "os conflitos de endereço"},
      {Uso::documentar, "PDF e CSV de uma varredura salva com --json ou de um projeto"},
      {Uso::importar, "lê a lista de outro programa (ou o CSV exportado por este) e mostra os conflitos"},
      {Uso::monitorar,
       "monitora ao vivo os dispositivos de um projeto ou de uma varredura salva com --json (e os canais dos "
       "gravadores com usuário e senha); uma tabela por passagem até N passagens ou Ctrl+C"},
      {Uso::registrar, "pareia este PC com o Oskel Hub; com --instalar-servico, ativa o agente em seguida"},
      {Uso::instalar_servico, "ativa o agente ao ligar o computador e o inicia (precisa de administrador)"},
      {Uso::remover_servico, "desativa o agente ao ligar o computador"},
      {Uso::status, "mostra versão, pasta de dados, registro no Oskel Hub, tarefa, projeto e agente"},
      {Uso::versao, "mostra a versão (sinônimo: --version)"},
      {Uso::ajuda, "mostra esta ajuda (sinônimos: --help, -h)"},
  };
  return usos;
}

const std::vector<CodigoSaida>& codigos_saida() {
  static const std::vector<CodigoSaida> codigos = {
      {0, "sucesso"},
      {1, "um arquivo pedido não pôde ser gravado, a publicação (--http) não pôde começar, ou a janela não pôde abrir"},
      {2,
       "linha de comando inválida (opção desconhecida, valor faltando ou errado, opções que não combinam), alvo ou "
       "arquivo de entrada inválido, ou registro no Oskel Hub recusado"},
      {3, "--instalar-servico: a tarefa do agente não foi criada"},
      {4, "--remover-servico: a tarefa do agente não foi removida"},
  };
  return codigos;
}

bool eh_comando_instalador(Uso uso) {
  return uso == Uso::registrar || uso == Uso::instalar_servico || uso == Uso::remover_servico || uso == Uso::status;
}

// True also for an option given without a value, as ler_linha makes its entry before looking for
// one.
bool Linha::tem(std::string_view nome) const { return valores.count(opcao_da_linha(nome).nome) > 0; }

// Nothing means the option was not given; an empty text means it was given with no value or an
// empty one. Of a repeated option this is the first value.
std::optional<std::string> Linha::texto(std::string_view nome) const {
  auto it = valores.find(opcao_da_linha(nome).nome);
  if (it == valores.end()) return std::nullopt;
  return it->second.empty() ? std::string() : it->second.front();
}

// For repeatable options such as --login: the values in the order typed, or an empty list.
std::vector<std::string> Linha::todos(std::string_view nome) const {
  auto it = valores.find(opcao_da_linha(nome).nome);
  return it == valores.end() ? std::vector<std::string>{} : it->second;
}

// Nothing both when the option is absent and when its optional number was left out, so --livres
// alone needs tem() to be noticed. Asking for an option that is not a number is a mistake in the
// program and throws.
std::optional<long long> Linha::inteiro(std::string_view nome) const {
  const auto& o = opcao_da_linha(nome);
  if (o.valor != Valor::inteiro) throw std::logic_error(o.nome + " não é um número");
  auto v = texto(nome);
  if (!v || v->empty()) return std::nullopt;
  return inteiro_de(*v);
}

// Reads the line to its end even after an error, because a later --ajuda must still be found.
// Checks on combinations run only when the arguments themselves were good.
Linha ler_linha(const Argumentos& args) {
  Linha l;
  auto errar = [&](std::string texto) {
    // The first error stays; later ones are often its consequences.
    if (l.erro.empty()) l.erro = std::move(texto);
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A negative number such as "-3" is not shaped like an option, so alone it is an unexpected
    // argument instead of an unknown option. A lone "-" ends the same way.
    const bool forma_de_opcao = a.size() > 1 && a[0] == '-' && !inteiro_de(a);
    if (!forma_de_opcao || a == "--") {
      errar("Argumento inesperado: " + a + " (as opções começam com --; veja oskel-scanner --ajuda).");
      continue;
    }
    std::string nome = a;
    std::optional<std::string> junto;  // "--opcao=valor"
    // Split at the first equals sign, so the value may hold more of them: "--cliente=A=B" gives
    // "A=B". Short forms are not split.
    if (auto igual = a.find('='); igual != std::string::npos && a.rfind("--", 0) == 0) {
      nome = a.substr(0, igual);
      junto = a.substr(igual + 1);
    }
    const Opcao* o = achar_opcao(nome);
    if (!o) {
      auto s = detalhe::sugestao(nome);
      errar("Opção desconhecida: " + nome +
            (s.empty() ? " (veja as opções com oskel-scanner --ajuda)." : " (quis dizer " + s + "?)"));
      continue;
    }
    // The entry is made before any value is read; for an option without a value, this empty list
    // is the only trace that it was given.
    auto [it, nova] = l.valores.try_emplace(o->nome);
    if (!nova && !o->repetivel) errar(o->nome + " foi informada mais de uma vez.");
    if (o->valor == Valor::nenhum) {
      if (junto) errar(o->nome + " não leva valor.");
      continue;
    }
    std::optional<std::string> v = junto;
    // A value after the equals sign wins. Otherwise the next argument is taken and skipped by the
    // loop, unless it looks like an option.
    if (!v && i + 1 < args.size() && !parece_opcao(args[i + 1])) v = args[++i];
    if (!v) {
      if (o->opcional) {
        // The empty text stands for the value left out.
        it->second.emplace_back();
        continue;
      }
      errar(o->falta.empty() ? "Falta o valor de " + o->nome + "." : o->falta);
      continue;
    }
    if (auto erro = conferir_valor(*o, *v); !erro.empty()) errar(erro);
    // A bad value is stored too, but by then the line has its error.
    it->second.push_back(std::move(*v));
  }

  // The first use of PRIORIDADE with its command on the line wins, wherever it was typed: with
  // --registrar and --instalar-servico together the use is registrar. With no command l.uso keeps
  // its initial value.
  for (auto uso : PRIORIDADE) {
    bool presente = std::any_of(tabela_opcoes().begin(), tabela_opcoes().end(),
                                [&](const Opcao& o) { return o.comando == uso && l.valores.count(o.nome); });
    if (presente) {
      l.uso = uso;
      break;
    }
  }
  // Whoever asks for help gets it, whatever else the line holds.
  if (l.uso == Uso::ajuda) {
    l.erro.clear();
    return l;
  }
  if (!l.erro.empty()) return l;

  // All the commands present, not only the one chosen; both checks below need them.
  Usos comandos = 0;
  for (const auto& o : tabela_opcoes())
    if (o.comando && l.valores.count(o.nome)) comandos |= bit(*o.comando);
  // With --varrer and --importar the set holds two bits and the chosen use one, so they differ and
  // the line is refused. With --status and --varrer the chosen use is not a front end, the test is
  // skipped and status runs.
  if ((bit(l.uso) & FRENTES) && (comandos & FRENTES) != bit(l.uso)) {
    std::vector<std::string> juntas;
    for (const auto& o : tabela_opcoes())
      if (o.comando && (bit(*o.comando) & FRENTES & comandos)) juntas.push_back(o.nome);
    errar("As opções " + lista(juntas, "e") + " não podem ser usadas juntas: use uma de cada vez.");
    return l;
  }
  for (const auto& o : tabela_opcoes()) {
    if (o.comando || !l.valores.count(o.nome)) continue;
    // Tested against all the commands present, so a modifier of one that lost by priority is no
    // error. Without any command the set is 0 and a modifier always fails: --json alone is told it
    // needs --varrer, --importar or --monitorar.
    if (!(o.usos & comandos)) {
      errar(o.nome + " só vale com " + nomes_dos_comandos(o.usos) + ".");
      break;
    }
    // One of the options asked for is enough: --credenciais passes with --csv alone. The names in
    // `requer` must be main names, the keys of l.valores.
    if (!o.requer.empty() &&
        std::none_of(o.requer.begin(), o.requer.end(), [&](const std::string& r) { return l.valores.count(r); })) {
      errar(o.nome + " só vale com " + lista_ou(o.requer) + ".");
      break;
    }
  }
  return l;
}

namespace detalhe {

// Edit distance by table: d[i][j] is the cost of turning the first i bytes of a into the first j
// of b, by insertions, removals, replacements and swaps of neighbours, each costing 1. It compares
// bytes, so an accented letter can cost more than one.
std::size_t distancia(std::string_view a, std::string_view b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  // Against an empty text the cost is the length, by removals here and insertions below.
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i)
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t custo = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + custo});
      // Two neighbours exchanged count as one slip: "pfd" to "pdf" costs 1 instead of 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[n][m];
}

// Looks for a near name first and, failing that, for a single option that begins with what was
// typed. The answer is the option's main name, empty when nothing is close enough: "--hlep" is
// near the synonym --help and gives "--ajuda".
std::string sugestao(std::string_view digitada) {
  auto sem_tracos = [](std::string_view s) {
    while (!s.empty() && s.front() == '-') s.remove_prefix(1);
    return texto_util::minusculas_utf8(std::string(s));
  };
  const std::string d = sem_tracos(digitada);
  // Only hyphens were typed, and an empty text would count as the beginning of every name.
  if (d.empty()) return {};
  std::string melhor;
  std::size_t menor = std::numeric_limits<std::size_t>::max();
  bool melhor_prefixo = false;
  std::vector<std::string> com_prefixo;
  for (const auto& o : tabela_opcoes()) {
    if (o.oculta) continue;
    std::vector<std::string> nomes{o.nome};
    nomes.insert(nomes.end(), o.sinonimos.begin(), o.sinonimos.end());
    for (const auto& nome : nomes) {
      // Synonyms of one letter are left out, being too short to compare.
      if (nome.rfind("--", 0) != 0) continue;
      const std::string n = sem_tracos(nome);
      auto dist = distancia(d, n);
      // A slip of a key or two, in a name long enough for it still to be the same name.
      // Between two as near, the one that begins with what was typed.
      const bool prefixo = n.rfind(d, 0) == 0;
      // The distance must be under half the name's length: one slip needs a name of 3 letters or
      // more, two slips one of 5 or more. So "--pfd" reaches --pdf, while "--mon", two slips from
      // "modo", does not suggest --modo.
      if (dist <= 2 && dist * 2 < n.size() && (dist < menor || (dist == menor && prefixo && !melhor_prefixo))) {
        menor = dist;
        melhor = o.nome;
        melhor_prefixo = prefixo;
      }
      // For names cut short, too far off by distance: "--docum" is 5 away from "documentar". The
      // search in the list keeps an option from counting twice when its name and a synonym share
      // the beginning.
      if (d.size() >= 3 && n.rfind(d, 0) == 0 &&
          std::find(com_prefixo.begin(), com_prefixo.end(), o.nome) == com_prefixo.end())
        com_prefixo.push_back(o.nome);
    }
  }
  if (!melhor.empty()) return melhor;
  // Two candidates are as good as none: "--mon" begins both --monitor and --monitorar, so nothing
  // is suggested.
  return com_prefixo.size() == 1 ? com_prefixo.front() : std::string();
}

}  // namespace detalhe

}  // namespace oskel::app
