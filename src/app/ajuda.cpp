// The help, the man page and the bash completion, all written from the option table.
#include <algorithm>

#include "app/opcoes.hpp"
#include "core/base/texto.hpp"
#include "core/base/versao.hpp"

namespace oskel::app {

namespace {

// Both in characters, not bytes. The descriptions are left with the 60 columns from 40 to 100.
constexpr std::size_t LARGURA = 100;
constexpr std::size_t COLUNA_DESCRICAO = 40;

constexpr std::string_view TITULO = "documentação e varredura de redes de segurança eletrônica";
// Must keep beginning with "ALVO: ": the help prints it whole, and the man page cuts off that many
// bytes because its section title already says it.
constexpr std::string_view ALVOS =
    "ALVO: 192.168.1.10, 192.168.1.10-50, 192.168.1, 192.168.1.*, 192.168.1.0/24 ou uma lista separada por "
    "vírgulas.";

// The option as typed: its name and its value.
std::string forma(const Opcao& o) {
  if (o.valor == Valor::nenhum) return o.nome;
  // The choices stand in place of the marker, so an option of this kind needs none in the table.
  if (o.valor == Valor::escolha) return o.nome + " " + texto_util::juntar(o.escolhas, "|");
  return o.nome + " " + o.marcador;
}

// Null for a use that no option starts, such as the window. The pointer stays good because the
// table is built once and kept.
const Opcao* comando_de(Uso uso) {
  for (const auto& o : tabela_opcoes())
    if (o.comando == uso) return &o;
  return nullptr;
}

// The options that go with a use, in table order, without commands and hidden ones. An option with
// several bits comes back for each of its uses: --csv is listed under --varrer and under
// --documentar.
std::vector<const Opcao*> modificadores_de(Uso uso) {
  std::vector<const Opcao*> r;
  for (const auto& o : tabela_opcoes())
    if (!o.comando && !o.oculta && (o.usos & bit(uso))) r.push_back(&o);
  return r;
}

// What follows "oskel-scanner" for that use.
std::string sinopse(Uso uso) {
  // For scanning this gives "--varrer ALVO [opções]". It is empty for the window, and the callers
  // then print the program's name alone.
  const Opcao* c = comando_de(uso);
  std::string s = c ? forma(*c) : std::string();
  if (!modificadores_de(uso).empty()) s += " [opções]";
  return s;
}

// The text broken into lines of at most LARGURA characters, each after `recuo` blanks but
// the first, which continues a line already `ja` characters long.
std::string quebrar(const std::string& texto, std::size_t recuo, std::size_t ja) {
  std::string r;
  // Counted in UTF-8 characters, or accented words would break the lines too early: "câmera" is 6
  // wide and 7 bytes long.
  std::size_t coluna = ja;
  bool primeira = true;
  for (const auto& palavra : texto_util::dividir(texto, ' ')) {
    if (palavra.empty()) continue;
    auto n = texto_util::tamanho_utf8(palavra);
    // The 1 is the blank before the word: at column 96 a word of 3 still fits, exactly 100, and
    // one of 4 goes down. Words are never split, so one longer than the line runs over it.
    if (!primeira && coluna + 1 + n > LARGURA) {
      r += "\n" + std::string(recuo, ' ');
      coluna = recuo;
    } else if (!primeira) {
      r += ' ';
      ++coluna;
    }
    r += palavra;
    coluna += n;
    primeira = false;
  }
  return r;
}

std::string linha_opcao(const Opcao& o) {
  std::string f = "      " + forma(o);
  auto n = texto_util::tamanho_utf8(f);
  // At least two blanks must separate the columns. "      --json ARQ" is 16 long and gets 24
  // blanks; a form of more than 38 characters stays alone on its line, with the description below
  // it.
  if (n + 2 <= COLUNA_DESCRICAO)
    return f + std::string(COLUNA_DESCRICAO - n, ' ') + quebrar(o.ajuda, COLUNA_DESCRICAO, COLUNA_DESCRICAO) + "\n";
  return f + "\n" + std::string(COLUNA_DESCRICAO, ' ') + quebrar(o.ajuda, COLUNA_DESCRICAO, COLUNA_DESCRICAO) + "\n";
}

// groff: backslashes and hyphens escaped, a leading dot or quote kept from being a request.
std::string roff(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\\')
      r += "\\e";
    else if (c == '-')
      r += "\\-";
    else
      r += c;
  }
  // Only the start of the string is guarded, so the text must have no line break of its own. "\&"
  // prints nothing and takes the first place on the line.
  if (!r.empty() && (r.front() == '.' || r.front() == '\'')) r.insert(0, "\\&");
  return r;
}

std::string palavras(const std::vector<std::string>& v) { return texto_util::juntar(v, " "); }

}  // namespace

std::string texto_versao() { return "Oskel Scanner " + std::string(versao::VERSAO); }

std::string texto_uso() {
  std::string r = "Oskel Scanner " + std::string(versao::VERSAO) + " — " + std::string(TITULO) + "\n\nUso:\n";
  for (const auto& u : usos_descritos()) {
    auto s = sinopse(u.uso);
    r += "  oskel-scanner" + (s.empty() ? std::string() : " " + s) + "\n";
    r += "      " + quebrar(u.descricao, 6, 6) + "\n";
    for (const Opcao* o : modificadores_de(u.uso)) r += linha_opcao(*o);
  }
  r += "\n" + quebrar(std::string(ALVOS), 0, 0) + "\n\nCódigos de saída:\n";
  // The indent of 5 is two blanks, a code of one digit and two more blanks.
  for (const auto& c : codigos_saida()) r += "  " + std::to_string(c.codigo) + "  " + quebrar(c.sentido, 5, 5) + "\n";
  return r;
}

// Walks the same uses and options as texto_uso. Text from the tables goes through roff(); the
// literals here are already groff source, and passing them through it would print their font marks
// as text.
std::string pagina_manual() {
  std::string r = ".\\\" -*- coding: UTF-8 -*-\n";
  r += ".\\\" Gerada a partir da tabela de opções do programa.\n";
  r += ".TH OSKEL\\-SCANNER 1 \"\" \"Oskel Scanner " + std::string(versao::VERSAO) + "\" \"Comandos do usuário\"\n";
  // groff would break the Portuguese words by English rules ("mon-itora").
  r += ".nh\n";
  r += ".SH NOME\noskel\\-scanner \\- " + roff(std::string(TITULO)) + "\n";
  r += ".SH SINOPSE\n";
  for (const auto& u : usos_descritos()) {
    auto s = sinopse(u.uso);
    r += ".B oskel\\-scanner\n";
    if (!s.empty()) r += roff(s) + "\n";
    r += ".br\n";
  }
  r += ".SH DESCRIÇÃO\n"
       "Ferramenta dos técnicos que instalam e mantêm sistemas de segurança eletrônica: varre uma faixa, "
       "identifica cada equipamento, aponta conflitos de endereço, documenta o local em PDF e CSV, compara "
       "visitas, planeja endereços livres, importa listas de outros programas, monitora os equipamentos ao vivo "
       "e roda sem ninguém como agente que informa o Oskel Hub.\n.PP\n"
       "Sem opções, abre a janela. As opções valem em qualquer ordem; uma opção com valor aceita também a forma "
       "\\fB\\-\\-opcao=valor\\fR. Quando há mais de um comando na linha, vale o primeiro desta ordem: "
       "\\fB\\-\\-registrar\\fR, \\fB\\-\\-instalar\\-servico\\fR, \\fB\\-\\-remover\\-servico\\fR, "
       "\\fB\\-\\-status\\fR, \\fB\\-\\-agente\\fR; os comandos da linha de comando (\\fB\\-\\-varrer\\fR, "
       "\\fB\\-\\-documentar\\fR, \\fB\\-\\-importar\\fR, \\fB\\-\\-monitorar\\fR) não se combinam.\n";
  r += ".SH OPÇÕES\n";
  for (const auto& u : usos_descritos()) {
    auto s = sinopse(u.uso);
    // The quotes make the title one argument for .SS, blanks included.
    r += ".SS \"oskel\\-scanner" + (s.empty() ? std::string() : " " + roff(s)) + "\"\n";
    r += roff(u.descricao) + "\n";
    for (const Opcao* o : modificadores_de(u.uso)) {
      // After .TP the first line is the tag and the next one its indented text.
      r += ".TP\n.B " + roff(forma(*o)) + "\n" + roff(o->ajuda) + "\n";
    }
  }
  r += ".SH ALVOS\n" + roff(std::string(ALVOS).substr(std::string_view("ALVO: ").size())) + "\n";
  r += ".SH \"CÓDIGOS DE SAÍDA\"\n";
  for (const auto& c : codigos_saida()) r += ".TP\n.B " + std::to_string(c.codigo) + "\n" + roff(c.sentido) + "\n";
  r += ".SH ARQUIVOS\n"
       ".TP\n.I /var/lib/CorvexaPro\n"
       "Pasta de dados de uma cópia instalada, do grupo \\fBcorvexapro\\fR: a do agente e a da janela dos técnicos "
       "do grupo (sudo usermod \\-aG corvexapro NOME). Quem não está no grupo usa "
       "\\fI~/.local/share/CorvexaPro\\fR.\n"
       ".TP\n.I ultima\\-operacao.txt\n"
       "Na pasta de dados: o resultado do último comando de instalação (\\fB\\-\\-registrar\\fR, "
       "\\fB\\-\\-instalar\\-servico\\fR, \\fB\\-\\-remover\\-servico\\fR, \\fB\\-\\-status\\fR).\n"
       ".TP\n.I /usr/share/oskel\\-scanner/data\n"
       "Base de fabricantes, logo e ícone.\n";
  return r;
}

// The script looks at the word before the cursor: an option with a value gets a case of its kind,
// and whatever falls through is offered the option names. Synonyms are put beside the main name,
// so they complete alike.
std::string completar_bash() {
  std::vector<std::string> todas, arquivos, sem_sugestao;
  std::string escolhas;
  for (const auto& o : tabela_opcoes()) {
    if (o.oculta) continue;
    std::vector<std::string> nomes{o.nome};
    nomes.insert(nomes.end(), o.sinonimos.begin(), o.sinonimos.end());
    todas.insert(todas.end(), nomes.begin(), nomes.end());
    // After an option whose value may be left out, the next word can be another option, so the
    // names are offered there too.
    if (o.valor == Valor::nenhum || o.opcional) continue;
    auto padrao = texto_util::juntar(nomes, "|");
    // Each option with choices has its own case, because its words differ; files and free values
    // are gathered into one case each.
    if (o.valor == Valor::escolha)
      escolhas += "    " + padrao + ")\n      COMPREPLY=($(compgen -W \"" + palavras(o.escolhas) +
                  "\" -- \"$cur\"))\n      return 0 ;;\n";
    else if (o.valor == Valor::arquivo)
      arquivos.insert(arquivos.end(), nomes.begin(), nomes.end());
    else
      sem_sugestao.insert(sem_sugestao.end(), nomes.begin(), nomes.end());
  }
  std::string r =
      "# Completar as opções do oskel-scanner no bash (gerado a partir da tabela de opções do programa).\n"
      "_oskel_scanner() {\n"
      "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"\"\n"
      "  ((COMP_CWORD > 0)) && prev=\"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
      "  case \"$prev\" in\n";
  r += escolhas;
  // A case without a pattern would be a bash syntax error, hence the tests for empty lists.
  // compopt makes bash treat the replies as file names, and its complaint is hidden where it does
  // not exist.
  if (!arquivos.empty())
    r += "    " + texto_util::juntar(arquivos, "|") +
         ")\n      compopt -o filenames 2>/dev/null\n      COMPREPLY=($(compgen -f -- \"$cur\"))\n      return 0 ;;\n";
  // An empty reply: nothing can be guessed for a name or a number, and option names would mislead.
  if (!sem_sugestao.empty())
    r += "    " + texto_util::juntar(sem_sugestao, "|") + ")\n      COMPREPLY=()\n      return 0 ;;\n";
  r += "  esac\n"
       "  COMPREPLY=($(compgen -W \"" +
       palavras(todas) +
       "\" -- \"$cur\"))\n"
       "}\n"
       "complete -F _oskel_scanner oskel-scanner\n";
  return r;
}

}  // namespace oskel::app
