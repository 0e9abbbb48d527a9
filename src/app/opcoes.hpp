#pragma once
// The command line, declared once: every option of the executable is a row of one table, and
// the reading of the arguments, the help (--ajuda), the man page and the bash completion all
// come from it. Adding an option is adding its row; the front end that wants it reads it from
// the Linha.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::app {

using Argumentos = std::vector<std::string>;

// The uses of the executable. Each is chosen by an option of its own (the window by none).
enum class Uso : std::uint8_t {
  janela,
  agente,
  registrar,
  instalar_servico,
  remover_servico,
  status,
  varrer,
  documentar,
  importar,
  monitorar,
  ajuda,
  versao,
};
using Usos = std::uint32_t;
constexpr Usos bit(Uso u) { return Usos{1} << static_cast<unsigned>(u); }

enum class Valor : std::uint8_t {
  nenhum,   // a switch
  texto,    // any text
  arquivo,  // a path (the completion offers files)
  inteiro,  // a whole number between minimo and maximo
  escolha,  // one of escolhas
};

struct Opcao {
  std::string nome;                    // "--modo"
  std::vector<std::string> sinonimos;  // "--monitor" for "--agente"
  // The use this option chooses (it is the command); nullopt: a modifier of the uses in `usos`.
  std::optional<Uso> comando;
  Usos usos = 0;
  Valor valor = Valor::nenhum;
  std::string marcador;  // "ARQ", "N": the value's name in the help
  std::string ajuda;
  bool opcional = false;   // the value may be left out (then empty, or absent)
  bool repetivel = false;  // may be given more than once (every value kept, in order)
  long long minimo = 0, maximo = 0;
  std::vector<std::string> escolhas;
  // Only with one of these options (alternatives), besides its use's command.
  std::vector<std::string> requer;
  std::string falta;     // the message for a missing value (default: "Falta o valor de --x.")
  std::string invalido;  // the message for a bad value; "{}" stands for the value
  // A further check of a text value: true when it is good.
  bool (*conferir)(std::string_view valor) = nullptr;
  bool oculta = false;  // left out of the help, the man page and the completion
};

// Every option, in the help's order.
const std::vector<Opcao>& tabela_opcoes();
// The row of that name or synonym; nullptr when none.
const Opcao* achar_opcao(std::string_view nome);

// What each use does, in the help's order (its command line comes from the table).
struct DescricaoUso {
  Uso uso;
  std::string descricao;  // what it does
};
const std::vector<DescricaoUso>& usos_descritos();

struct CodigoSaida {
  int codigo;
  std::string sentido;
};
const std::vector<CodigoSaida>& codigos_saida();

// What the command line asks, read once at the entry.
class Linha {
 public:
  Uso uso = Uso::janela;
  // The first mistake of the line in plain Portuguese (without "ERRO: "); empty when none.
  std::string erro;

  // Every name below is an option's own name (not a synonym); asking for one that the table
  // lacks is a fault of the program and throws std::logic_error.
  bool tem(std::string_view nome) const;
  // The (first) value; nothing when the option is absent. An optional value left out is "".
  std::optional<std::string> texto(std::string_view nome) const;
  std::vector<std::string> todos(std::string_view nome) const;
  // An integer option's value (checked against its limits when read).
  std::optional<long long> inteiro(std::string_view nome) const;

  std::map<std::string, std::vector<std::string>, std::less<>> valores;
};

// Reads the arguments (argv[0] left out): options anywhere, "--opcao valor" or
// "--opcao=valor". The use is the first present of: the installer commands (--registrar,
// --instalar-servico, --remover-servico, --status), the agent, the help, the version, the
// command-line front ends, and otherwise the window. Errors: an unknown option (with the
// nearest known one), a word that belongs to no option, a missing value, a value of the
// wrong kind, an option given twice, an option outside the uses it serves, two front ends
// at once.
Linha ler_linha(const Argumentos& args);

// The installer's commands: they report through their outcome file even a bad line.
bool eh_comando_instalador(Uso uso);

// The help (--ajuda): every use with its options, the targets and the exit codes.
std::string texto_uso();
// "Oskel Scanner 9.3.0"
std::string texto_versao();
// The man page (groff, section 1).
std::string pagina_manual();
// The bash completion script.
std::string completar_bash();

namespace detalhe {
// The edit distance with adjacent transpositions (optimal string alignment).
std::size_t distancia(std::string_view a, std::string_view b);
// The known option nearest to a mistyped one; empty when none is near enough.
std::string sugestao(std::string_view digitada);
}  // namespace detalhe

}  // namespace oskel::app
