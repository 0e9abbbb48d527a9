#pragma once
// Everything that differs between operating systems, and nothing else.
// Linux implementation in linux/, Windows in windows/; portable helpers (output
// parsers, texts the Windows build writes) beside this header, so they stay tested.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oskel::plataforma {

// ---- text, paths and the process --------------------------------------------
//
// Text inside the program is UTF-8. Paths are std::filesystem::path built through these
// two: a path made from a std::string reads it in the ANSI code page on Windows, so
// "Condomínio" would become another name there. The Windows layer speaks to the system
// with the wide-character (UTF-16) calls only.

inline std::filesystem::path caminho_utf8(std::string_view texto) {
  return std::filesystem::path(std::u8string(texto.begin(), texto.end()));
}
inline std::string texto_utf8(const std::filesystem::path& caminho) {
  auto u = caminho.u8string();
  return std::string(u.begin(), u.end());
}

// What a process does first: on Windows the console shows UTF-8 and sockets are ready.
void iniciar_processo();
// The command-line uses of a windowed program (Windows: built without a console of its own,
// so a double click opens none): standard output and error that go nowhere are joined to the
// console of the process that started it, when it has one; what is redirected to a file or
// pipe stays so. Linux: nothing to do.
void usar_console_do_pai();
// The command-line arguments as UTF-8 (Windows: read from the wide command line, since
// main's argv is in the ANSI code page); argv[0] left out.
std::vector<std::string> argumentos_do_processo(int argc, char** argv);

int id_processo();
// Who runs the process, as text (Linux: the user id; Windows: the user's SID).
std::string id_usuario();
// Local broken-down time of a moment.
std::tm tempo_local(std::time_t instante);
// Whether the stream is an interactive terminal that understands the ANSI escapes
// (Windows: a console, switched to virtual-terminal processing).
bool preparar_terminal(std::FILE* fluxo);
// The most memory this process has held at once, in bytes (0 when unknown).
std::size_t pico_memoria();
// Hands the free memory of the heap back to the system: after a large structure is let go,
// what comes next then starts from pages of its own instead of the scattered holes it left.
void devolver_memoria_livre();
// Runs `antes` in the thread that forks the process, just before, and `depois` after it, in the
// parent and in the child: a lock taken across the fork is never left held in the child. Where
// processes are not forked (Windows), nothing.
void ao_bifurcar(void (*antes)(), void (*depois)());
// Bytes an ordinary user may still write on the disk that holds `pasta`.
std::optional<std::uintmax_t> espaco_livre(const std::filesystem::path& pasta);
// Absolute path of the running executable.
std::filesystem::path executavel();
// An environment variable; nothing when it is unset.
std::optional<std::string> ambiente(const std::string& nome);

struct ResultadoProcesso {
  bool iniciou = false;  // the program could be started at all
  bool expirou = false;  // killed after the time limit
  int codigo = -1;       // exit code when it ended by itself (128 + signal when a signal ended it)
  std::string saida;     // standard output as captured
  std::string erros;     // standard error as captured
};
// Runs a program (argv[0] searched in PATH) with no console window and no shell: each
// argument reaches it as it is. Standard input is empty; standard output and error are
// captured. After `prazo` the program and everything it started are killed. Never leaves
// a zombie; safe to call from many threads at once.
ResultadoProcesso executar(const std::vector<std::string>& argv, std::chrono::milliseconds prazo);
// How much longer a program may run, asked with all it wrote on standard output so far each
// time more arrives: nothing lets it go on, a duration ends it that much later (zero: now).
// It only ever brings the limit closer; what the program wrote until then is kept.
using Encurtar = std::function<std::optional<std::chrono::milliseconds>(std::string_view saida)>;
ResultadoProcesso executar(const std::vector<std::string>& argv, std::chrono::milliseconds prazo,
                           const Encurtar& encurtar);
// This computer's host name; empty when it cannot be read.
std::string nome_do_computador();
// std::fopen of a path (Windows: _wfopen, so any name opens, not only the ANSI ones).
std::FILE* abrir_arquivo(const std::filesystem::path& caminho, const char* modo);
// Starts a program (argv[0] searched in PATH) that outlives this process: no console
// window, no handle inherited, not waited for, never left a zombie. False when it could
// not be started.
bool iniciar_destacado(const std::vector<std::string>& argv);
// Opens a file, a folder or a web address with the system's default handler, without
// waiting (Windows: the shell's "open"; Linux: xdg-open).
bool abrir_com_padrao(const std::string& alvo);

// The command line Windows gives a program for these arguments, each one reaching its
// main() as it is (the C runtime's quoting rules); `sempre_aspas` quotes even plain ones.
std::string linha_de_comando_windows(const std::vector<std::string>& argv, bool sempre_aspas = false);

// ---- rights, single instance, machine-bound secrets ---------------------------

// Administrator rights (Windows: IsUserAnAdmin; Linux: effective user root).
bool eh_admin();
// Starts this program's executable again with administrator rights (the shell's
// "runas": Windows asks the user), with these arguments, no window, not waited for.
// False when the system refused it or has no such request (Linux).
bool pedir_elevacao(const std::vector<std::string>& argumentos);
// Keeps one process per machine under the name `nome`, from `obtida` until the process
// ends; `ocupada` when another process holds it, `falhou` when the system would not say
// (the caller then goes on). Windows: a named mutex ("Global\..." reaches every session and
// the system account); Linux: an exclusive lock on the file `arquivo`.
enum class EstadoTrava { obtida, ocupada, falhou };
EstadoTrava segurar_instancia_unica(const std::string& nome, const std::filesystem::path& arquivo);
// Ciphers bytes so that only this computer can read them back, for any of its users; each
// call gives a different blob. Windows: DPAPI at machine scope, with this entropy and
// description, never a prompt. Linux: AES-256-GCM under a random key kept in `pasta_chave`
// (the data folder; owner-only, or the group's to read in the shared folder) and bound to this
// machine's id, so a copy of the folder reads nothing on another machine. Nothing when the
// call failed (or, on Linux, without a key folder); `erro` then says why ("DPAPI falhou (erro
// <código>)").
std::optional<std::string> proteger_na_maquina(std::string_view dados, std::string_view entropia,
                                               const std::string& descricao, std::string* erro = nullptr,
                                               const std::filesystem::path& pasta_chave = {});
// Nothing for a blob made on another machine, under another key, or altered in any byte.
std::optional<std::string> desproteger_na_maquina(std::string_view protegido, std::string_view entropia,
                                                  std::string* erro = nullptr,
                                                  const std::filesystem::path& pasta_chave = {});

namespace detalhe {
// Linux: stands in for this machine's id (/etc/machine-id) in the key of
// proteger_na_maquina, so a test can play another machine; nothing returns to the real id.
void fixar_id_maquina(std::optional<std::string> id);
}  // namespace detalhe

// True while a process of that id runs (one that this process may not signal counts too).
bool processo_existe(int id);

// ---- stored files ------------------------------------------------------------
//
// Every file the program keeps goes through these. Reads never block (a FIFO is refused at
// once), take only regular files, and stop at a cap. Writes go to a temporary beside the
// target, created exclusively under an unpredictable name with its rights set on the
// descriptor before any byte, then put in the target's place. Under the folder given to
// fixar_pasta_segura (the data folder) Linux follows no link: that folder is opened once and
// checked, every path under it is walked from its descriptor one component at a time
// (openat, O_NOFOLLOW), so a link planted there is moved or refused, never followed.
// Elsewhere (a file the technician chose) a path is opened as given. Windows opens paths as
// given everywhere: ProgramData's rights already keep other users out.

// The whole of a file that only its owner may read (it holds passwords): Linux, a regular
// file of this user (or read by root) without any right for its group or the others;
// Windows, a file whose access list lets no one read it but its owner, SYSTEM and the
// Administrators. Nothing otherwise, with the reason in `erro`; a file over `limite` bytes
// is refused too.
std::optional<std::string> ler_arquivo_privado(const std::filesystem::path& arquivo, std::string& erro,
                                               std::size_t limite = 1 << 20);
// Whether the stream is an interactive terminal (Windows: a console); nothing is changed.
bool eh_terminal(std::FILE* fluxo);

// The folder the program keeps its data in. False, with `erro`, when it cannot be opened or
// is not fit to be trusted (a link of another user, a folder anyone may write to); paths
// under it are then opened as given.
bool fixar_pasta_segura(const std::filesystem::path& pasta, std::string* erro = nullptr);

enum class EstadoArquivo {
  lido,           // opened (and read)
  ausente,        // nothing there
  nao_regular,    // a folder, a FIFO, a device, or a link where no link is followed
  grande_demais,  // larger than the cap
  falhou,         // there, but the system would not open or read it
};
struct Leitura {
  EstadoArquivo estado = EstadoArquivo::falhou;
  std::string bytes;
};
// The whole file, when it is a regular file of at most `limite` bytes.
Leitura ler_arquivo(const std::filesystem::path& arquivo, std::uintmax_t limite);
// The same file open for reading from its start (the caller closes it), its size in
// `tamanho`; nothing, with `estado`, when it is not there or not such a file.
std::FILE* abrir_para_ler(const std::filesystem::path& arquivo, std::uintmax_t limite, std::uintmax_t* tamanho,
                          EstadoArquivo* estado = nullptr);

// Who may read what is written. Linux: `privado` 0600 (files that hold logins), `comum` the
// rights of the file it replaces (the system's default for a new one); inside a folder that
// hands its group to new files (the shared data folder) both are 0660, so every member of
// the group can rewrite what another wrote. Windows: files inherit the folder's ACL.
enum class Direitos { comum, privado };

// A file written whole or not at all. While open, the bytes go to a temporary beside the
// target ("<nome>.tmp<processo>-<aleatório>"); concluir() pushes it to the disk and puts it
// in the target's place. In a sticky shared folder the target may be another user's file,
// which only its owner may replace: then the content is copied into it in place, the space
// reserved first and a complete copy ("<nome>.copiando<processo>-<aleatório>") kept until
// the copy is done, so that a crash midway can be repaired at the next start. Without
// concluir() nothing of it stays. Outside the data folder, a device or a pipe in the target's
// place (`--json /dev/null`) is written into as it is, never replaced.
class ArquivoNovo {
 public:
  ArquivoNovo();
  static ArquivoNovo criar(const std::filesystem::path& destino, Direitos direitos);
  ArquivoNovo(ArquivoNovo&& outro) noexcept;
  ArquivoNovo& operator=(ArquivoNovo&& outro) noexcept;
  ArquivoNovo(const ArquivoNovo&) = delete;
  ArquivoNovo& operator=(const ArquivoNovo&) = delete;
  ~ArquivoNovo();
  bool aberto() const;
  bool escrever(std::string_view bytes);
  // False, with the target as it was (or, after a failed copy in place, with the complete
  // copy kept beside it), when any step failed. `modificado`: the time it is to carry.
  bool concluir(std::optional<std::filesystem::file_time_type> modificado = std::nullopt);

  struct Estado;

 private:
  std::unique_ptr<Estado> e_;
};

// Appends to a file made when missing (comum rights; a link, a FIFO or a device found in its
// place is removed, never followed or written to); one that holds more than
// `girar_acima` bytes is first moved to "<nome>.1". False when nothing could be written.
bool acrescentar(const std::filesystem::path& arquivo, std::string_view texto, std::uintmax_t girar_acima);
// Renames a file (a link is renamed, never what it points to); false when it failed.
bool renomear(const std::filesystem::path& de, const std::filesystem::path& para, std::string* erro = nullptr);
// Removes a file (a link goes, never what it points to); true when it is gone or was not there.
bool remover(const std::filesystem::path& arquivo);
// Creates every missing folder of the path: inside the shared data folder 02770, else 0700
// for `privado` and the system's default for `comum`. False when the path cannot be a folder.
bool criar_pastas(const std::filesystem::path& pasta, Direitos direitos = Direitos::comum);
// What a folder holds; a link is neither folder nor regular file. Empty when unreadable.
struct EntradaPasta {
  std::filesystem::path caminho;
  bool pasta = false;
  bool regular = false;
};
std::vector<EntradaPasta> listar_pasta(const std::filesystem::path& pasta);
// Creates the file exclusively, writes two bytes, closes and removes it: the write test.
// Something already there that is not a folder (a leftover, a planted link) is removed
// first, never followed.
bool gravar_e_apagar(const std::filesystem::path& arquivo);
// A folder of this user's only, `nome` under `base` (made 0700 when missing); one there that
// is another user's, a link, or open to others is refused and a fresh one made beside it.
// Nothing when neither can be had.
std::optional<std::filesystem::path> pasta_privada(const std::filesystem::path& base, const std::string& nome);
// The name of the user who owns the file or folder; empty when unknown (Windows: always).
std::string dono(const std::filesystem::path& caminho);

// A file that holds logins, written by another library (a backup's archive): Linux 0600, or
// 0660 in the shared folder, set on the file itself (a link is left alone).
bool restringir_arquivo(const std::filesystem::path& arquivo);
// The same for a folder that holds only such files: Linux 0700, or 02770 in such a folder.
bool restringir_pasta(const std::filesystem::path& pasta);

// The machine-wide data folder, shared by the agent and the technicians' window: on Linux
// owned by the system user `usuario` and the group `grupo` (both created when missing: a
// system account without login, in its own group), sticky and setgid (03770), so whatever
// either side writes stays the group's to read and rewrite while nobody renames or deletes
// another's files; the user who ran the program through sudo joins the group. Run only by
// root; false when anything failed. Windows: nothing to do (ProgramData grants its users
// access).
bool preparar_pasta_compartilhada(const std::filesystem::path& pasta, const std::string& grupo,
                                  const std::string& usuario);

// An exclusive lock between processes on a lock file (created when missing), held until the
// object goes or the process ends. Linux: flock; Windows: LockFileEx.
class TravaArquivo {
 public:
  TravaArquivo() = default;
  // Waits up to `prazo` for the lock; an object without it (`ativa` false) when it did not come.
  static TravaArquivo obter(const std::filesystem::path& arquivo, std::chrono::milliseconds prazo);
  TravaArquivo(TravaArquivo&& outra) noexcept;
  TravaArquivo& operator=(TravaArquivo&& outra) noexcept;
  TravaArquivo(const TravaArquivo&) = delete;
  TravaArquivo& operator=(const TravaArquivo&) = delete;
  ~TravaArquivo();
  bool ativa() const { return alca_ != -1; }

 private:
  explicit TravaArquivo(std::intptr_t alca) : alca_(alca) {}
  void soltar();
  std::intptr_t alca_ = -1;
};

// ---- terminal ----------------------------------------------------------------

// Columns of the terminal the stream goes to; nothing when it is not a terminal.
std::optional<int> largura_terminal(std::FILE* fluxo);
// One line of standard input without its line ending; when standard input is a terminal
// what is typed is not shown (a password). Nothing at the end of the input.
std::optional<std::string> ler_linha_sem_eco();

// ---- system folders ----------------------------------------------------------

// The folder of the system's font files, for a graphics library that reads them itself
// (Windows: its Fonts folder); nothing where the system's font configuration finds them.
std::optional<std::filesystem::path> pasta_fontes_sistema();
// A folder for this user's run-time files (sockets, locks of graphics libraries), private to
// them: Linux's XDG_RUNTIME_DIR, made under the temporary folder (mode 0700; never one that
// another user made first, nor a link) when a headless run (a service, CI) has none; nothing
// where the system needs none (Windows).
std::optional<std::filesystem::path> pasta_execucao_usuario();

// The folders that decide where the data go, asked by their Windows variable names:
// ProgramFiles, ProgramFiles(x86), ProgramW6432 (program-files folders), PROGRAMDATA
// (machine-wide data), LOCALAPPDATA and APPDATA (per-user data). Windows answers the
// variables themselves; Linux answers their equivalents (see linux/pastas.cpp). Any other
// name is read from the environment. Nothing when the folder is not known.
std::optional<std::string> pasta_do_sistema(const std::string& variavel);
// The user's home folder; empty when it cannot be found.
std::filesystem::path pasta_pessoal();
// A path in the form two paths are compared in: absolute, normalised, without a final
// separator, and lower case where the file system ignores case (Windows).
std::string caminho_comparavel(const std::filesystem::path& caminho);

}  // namespace oskel::plataforma

// ---- network ----------------------------------------------------------------

namespace oskel::plataforma {

#ifdef _WIN32
inline constexpr bool EH_WINDOWS = true;
#else
inline constexpr bool EH_WINDOWS = false;
#endif

// Raises the soft limit of open descriptors to the hard one (once per process) and
// returns the limit now in force; the network engine sizes its socket budget to it.
// Descriptors are ints on every system: Windows' socket handles fit in 32 bits.
std::size_t elevar_limite_descritores();

// A new non-blocking IPv4 socket that child processes do not inherit. `mais_tarde` when
// the process or the system is out of descriptors or buffers: try again later.
enum class TipoSocket { tcp, udp };
struct NovoSocket {
  int descritor = -1;
  bool mais_tarde = false;
};
NovoSocket abrir_socket(TipoSocket tipo);
void fechar_socket(int descritor);
// A second descriptor for the same socket, closed on its own (-1 when none could be made):
// watching a socket that another library owns and closes, without closing it twice.
int duplicar_socket(int descritor);
// Ends both directions of a connected socket that another library owns, without closing its
// descriptor: the owner sees the end on its next wait and closes it itself.
void encerrar_socket(int descritor);
// An unconnected UDP socket that reports the ICMP errors its datagrams cause (port
// unreachable becomes a refused receive), as a connected one would.
void relatar_erros_icmp(int descritor);

// An ICMP socket this process may use for echo requests: datagram when the system lets
// unprivileged users have one, raw when the process may (its replies then carry the IP
// header, and every ICMP packet of the host arrives on it). Nothing when neither opens.
// The caller owns the descriptor (non-blocking, close-on-exec).
struct SocketIcmp {
  int descritor = -1;
  bool com_cabecalho_ip = false;  // raw socket
};
std::optional<SocketIcmp> abrir_socket_icmp();

// A packet socket that sees the ARP packets of every interface, without their link
// header (Linux: needs root or CAP_NET_RAW). Nothing when the process may not have one.
struct SocketArp {
  int descritor = -1;
  int familia = 0;  // for the socket's protocol object
  int protocolo = 0;
};
std::optional<SocketArp> abrir_socket_arp();
// How many datagrams the system dropped so far because the socket's receive queue was
// full; nothing when the system does not tell.
std::optional<std::uint64_t> descartes_socket(int descritor);

// One row of an ARP listing: the address and the MAC as the system wrote it (any notation;
// the scanner canonicalises it).
struct LinhaArp {
  std::string ip;
  std::string mac;
};
// The complete entries of the system's neighbour table (/proc/net/arp on Linux, the IP
// Helper table on Windows); empty when it cannot be read.
std::vector<LinhaArp> tabela_arp_sistema();

// One entry of the neighbour table with how sure the system is of it.
enum class EstadoVizinho {
  incompleto,  // being resolved, no MAC yet
  alcancavel,  // recently confirmed
  antigo,      // a MAC that nobody confirmed for a while (an earlier scan left it)
  adiado,      // antigo, in use again: the system checks it again soon
  sondando,    // antigo, being checked again
  falhou,      // nobody answered
  sem_arp,     // a link that does not resolve neighbours
  permanente,  // written by hand
};
struct Vizinho {
  std::uint32_t ip = 0;  // host byte order
  std::string mac;       // 12 upper-case hex digits; empty while there is none
  std::string interface;
  EstadoVizinho estado = EstadoVizinho::incompleto;
  // How long ago the device last proved it is there (an answer to a request, a TCP
  // acknowledgement), to the system's clock tick; nothing when the system does not say.
  std::optional<std::chrono::milliseconds> confirmado_ha;
};
// Every IPv4 entry of the neighbour table, with its state (netlink on Linux; any user may
// read it). Nothing when the table cannot be read this way: tabela_arp_sistema is left.
std::optional<std::vector<Vizinho>> vizinhos_ipv4();

// Every device that answers an ARP request for `alvo` sent out of `interface` within
// `espera` whole seconds, up to `respostas` answers, as the system's arping (iputils, which
// may send ARP without root) lists them: the address and MAC of each answer. With `janela`,
// the asking ends that long after the first answer (the devices of one address answer the
// same request together). Nothing when arping cannot be used (not installed, or not
// allowed to send).
std::optional<std::vector<LinhaArp>> arping(const std::string& interface, const std::string& alvo, int respostas,
                                            std::chrono::seconds espera,
                                            std::optional<std::chrono::milliseconds> janela = std::nullopt);

// IPv4 routes of the main table, in host byte order; empty when they cannot be read.
struct Rota {
  std::uint32_t destino = 0;
  std::uint32_t mascara = 0;
  std::uint32_t gateway = 0;  // 0: the destination is on the link itself
  std::string interface;
};

// The IPv4 addresses of this machine's interfaces, with what an ARP request needs.
struct InterfaceLocal {
  std::string nome;
  int indice = 0;
  std::string mac;        // the 6 bytes of the hardware address (empty when it has none)
  std::string mac_texto;  // the same as 12 hex digits
  std::uint32_t ip = 0;
  std::uint32_t mascara = 0;
  // The link resolves neighbours (ARP): not the loopback, a tunnel, PPP or a link without ARP.
  bool resolve_vizinhos = false;
};
std::vector<InterfaceLocal> interfaces_ipv4();
// Sends one broadcast ARP request for `alvo` out of the interface on the packet socket.
bool enviar_pedido_arp(int descritor, const InterfaceLocal& saida, std::uint32_t alvo);
std::vector<Rota> rotas_ipv4();

// ---- portable pieces (plataforma/rede_texto.cpp, plataforma/icmp.cpp) ---------

// Arguments of the system's ping for one echo: Windows "-n 1 -w <ms>", elsewhere
// "-c 1 -W <s>" with whole seconds, at least 1.
std::vector<std::string> argumentos_ping(const std::string& ip, int timeout_ms, bool windows);
// Latency of a ping run: answered only when it exited 0 and its output mentions TTL;
// the first number after "=" or "<" followed by "ms" ("," read as the decimal point),
// 0 when there is none. Nothing when it did not answer.
std::optional<double> interpretar_ping(int codigo, std::string_view saida);
// The system's ping command for one address (blocking): a reply within `timeout_ms` counts,
// though the command itself waits whole seconds; the child ends 0.1 s after the wait.
std::optional<double> ping_comando(const std::string& ip, int timeout_ms);
// One echo without an ICMP socket of our own (blocking): Windows asks IcmpSendEcho, which
// needs no rights, and the ping command when that is missing; Linux the ping command.
std::optional<double> ping_sem_socket(const std::string& ip, int timeout_ms);
// The one-address resolution of the system (blocking): Windows' SendARP, as 12 hex digits;
// empty when it did not answer, and at once on Linux (the engine resolves with its own
// packet socket and the neighbour table there).
std::string mac_por_sendarp(const std::string& ip);

// Every line of "arp -a" (Linux or Windows) holding both an address and a MAC.
std::vector<LinhaArp> interpretar_arp_a(std::string_view saida);
// The answers for `alvo` in arping's output (one line per answer with its address and MAC).
std::vector<LinhaArp> interpretar_arping(std::string_view saida, std::string_view alvo);
// arping's arguments: keep broadcasting (so every device on the address hears each
// request), stop at `respostas` answers or after `segundos`.
std::vector<std::string> argumentos_arping(const std::string& interface, const std::string& alvo, int respostas,
                                           int segundos);
// "arp -a" run and read (at most 10 s); on Linux with -n so no name is looked up.
std::vector<LinhaArp> tabela_arp_comando();
// The rows of /proc/net/arp whose entry is complete.
std::vector<LinhaArp> interpretar_proc_net_arp(std::string_view texto);
// The rows of a GetIpNetTable buffer (a 32-bit row count, then MIB_IPNETROW rows):
// physical address length 6 and type other than 2 (invalid); MAC as 12 hex digits.
std::vector<LinhaArp> interpretar_tabela_ipnet(std::string_view bytes);
// Bytes as upper-case hexadecimal digits, two per byte.
std::string hex_maiusculo(std::string_view bytes);
// What SendARP answered: the first 6 bytes of its buffer as 12 hex digits when it returned
// 0 with a length of at least 6; empty text otherwise.
std::string mac_de_sendarp(std::uint32_t codigo, std::string_view buffer, std::uint32_t tamanho);
// The routes of /proc/net/route (addresses written in the kernel's byte order).
std::vector<Rota> interpretar_proc_net_route(std::string_view texto);

// An ARP packet for IPv4 over Ethernet, without the link header.
struct PacoteArp {
  std::uint16_t operacao = 0;  // 1 request, 2 reply
  std::string mac_origem;      // 12 upper-case hex digits
  std::uint32_t ip_origem = 0;
};
// Nothing when it is not a well-formed IPv4-over-Ethernet ARP packet.
std::optional<PacoteArp> ler_arp(std::string_view pacote);
// A "who has `alvo`" request from this MAC (6 bytes) and address.
std::string montar_pedido_arp(std::string_view mac_origem, std::uint32_t ip_origem, std::uint32_t alvo);

// ICMP echo packets.
struct Eco {
  std::uint8_t tipo = 0;  // 0 reply, 8 request
  std::uint16_t identificador = 0;
  std::uint16_t sequencia = 0;
  std::uint32_t origem = 0;  // from the IP header when there is one, else 0
  std::string dados;
};
// An echo request with its checksum.
std::string montar_pedido_eco(std::uint16_t identificador, std::uint16_t sequencia, std::string_view dados);
// A received packet (with the IP header when `com_cabecalho_ip`); nothing when it is not a
// well-formed echo request or reply.
std::optional<Eco> ler_eco(std::string_view pacote, bool com_cabecalho_ip);

}  // namespace oskel::plataforma

// ---- the agent's start at boot -------------------------------------------------

namespace oskel::plataforma {

// What starts the agent: an executable and its arguments.
struct Comando {
  std::filesystem::path executavel;
  std::vector<std::string> argumentos;
  // Linux: the user the unit runs the agent as, and the data folder it may write.
  std::string usuario;
  std::filesystem::path pasta_dados;
};

// The system's own way of starting the agent at boot with nobody logged in, restarted a
// minute after each failure: the Task Scheduler task on Windows (as the system account), a
// systemd unit on Linux (as the comando's user, with CAP_NET_RAW and nothing else of root's,
// writing only its data folder). On Linux the environment variable OSKEL_RAIZ_SISTEMA names a
// folder that stands for "/" (a staging root for packaging and tests): the unit goes under
// it and is enabled there without touching the running system.
inline constexpr std::string_view NOME_TAREFA = "CorvexaPro Agente";          // Windows task
inline constexpr std::string_view NOME_BAT = "CorvexaPro-Monitor.bat";          // Windows Startup entry
inline constexpr std::string_view NOME_UNIDADE = "corvexapro-agente.service";   // Linux unit
inline constexpr std::string_view NOME_AUTOSTART = "corvexapro-agente.desktop"; // Linux autostart entry
// Linux: the system user the unit runs the agent as when it keeps the machine-wide folder
// (primary group "corvexapro", no login); the Debian package creates the same one.
inline constexpr std::string_view USUARIO_AGENTE = "corvexapro";
struct Servico {
  std::string nome;     // the task or unit name
  std::string arquivo;  // where its definition lives (Linux: the unit file)
};
Servico servico_do_sistema();
bool servico_instalado();
// Creates or replaces it and enables it; throws std::runtime_error with the system's own
// message (or a plain one: not administrator, no systemctl, the unit's user missing) on
// failure.
std::string instalar_servico(const Comando& comando);
// Stops and deletes it; true when it was deleted or was not there.
bool remover_servico();
// Starts the installed service now through the system (so it runs as the system
// account); false, with `erro` when given, when the system cannot start it.
bool iniciar_servico(std::string* erro = nullptr);

// The entry that starts the agent when this user logs on, needing no rights (Windows: a
// batch file in the Startup folder; Linux: an XDG autostart entry), and its content.
std::filesystem::path caminho_inicio_sessao();
std::string texto_inicio_sessao(const Comando& comando);

// ---- portable texts of those entries (plataforma/servico_texto.cpp) -------------

// The Task Scheduler definition (UTF-8 here; the file is written as utf16_com_bom of it).
std::string xml_tarefa(const Comando& comando);
// UTF-8 as UTF-16 little endian with its byte-order mark.
std::string utf16_com_bom(std::string_view utf8);
// The Startup-folder batch file: three CR LF lines, starting the agent minimised.
std::string texto_bat(const Comando& comando);
// The arguments joined by blanks, each one holding a blank wrapped in double quotes.
std::string juntar_argumentos_windows(const std::vector<std::string>& argumentos);
// The systemd unit and the XDG autostart entry.
std::string unidade_systemd(const Comando& comando);
std::string entrada_autostart(const Comando& comando);

}  // namespace oskel::plataforma
