#pragma once
// What the engine keeps per scan for ICMP and for the neighbour table. Private to rede/.
#include <array>
#include <asio/generic/datagram_protocol.hpp>
#include <asio/ip/icmp.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/rede/motor.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::rede::detalhe {

// One ICMP socket per scan; replies are matched to their waiting echo by sender,
// sequence and (raw socket) identifier, and carry a per-scan cookie.
struct Icmp {
  explicit Icmp(asio::io_context& contexto);

  struct Espera {
    Relogio::time_point envio;
    std::optional<double> latencia;
    Prazo* prazo = nullptr;
  };

  bool disponivel = false;
  bool bruto = false;
  asio::ip::icmp::socket socket;
  std::uint16_t identificador = 0;
  std::uint16_t sequencia = 0;
  std::string biscoito;
  std::unordered_map<std::uint64_t, Espera*> esperas;
  bool recebendo = false;
  std::uint64_t descartes_iniciais = 0;  // what the system had dropped when it opened
  std::array<char, 65536> buffer{};
};

// The asynchronous resolver of one scan (rede/dns.cpp); its state stays there.
struct Dns {
  explicit Dns(asio::io_context& contexto);
  ~Dns();
  struct Estado;
  std::unique_ptr<Estado> estado;
  bool disponivel = false;
};

// Waiters for neighbour entries, served by one reading of the table every few
// milliseconds while anybody waits; and, when the process may open a packet socket, our
// own broadcast requests and every reply to them (while anybody waits or listens).
struct Vizinhos {
  explicit Vizinhos(asio::io_context& contexto);

  struct Espera {
    std::uint32_t ip = 0;
    std::string mac;
    Prazo* prazo = nullptr;
    Relogio::time_point inicio;
    bool havia_mac = false;  // the table already held a MAC for it when the wait began
  };

  bool rotas_lidas = false;
  std::vector<plataforma::Rota> rotas;
  std::vector<plataforma::InterfaceLocal> interfaces;
  std::unordered_multimap<std::uint32_t, Espera*> esperas;
  bool vigiando = false;
  asio::steady_timer relogio;

  // The last reading of the neighbour table (address → entry), kept for a moment so that
  // many probes starting together read it once.
  bool tabela_lida = false;
  Relogio::time_point lida_em;
  std::unordered_map<std::uint32_t, plataforma::Vizinho> tabela;

  // How long the last reading took: a wide segment's table is read less often.
  Duracao leitura_custou{};

  // The sweep of the whole segment under way (varrer_vizinhos), told of every answer.
  struct Varredura {
    // Address → the table held a MAC for it when the sweep began (an old entry).
    std::unordered_map<std::uint32_t, bool> pendentes;
    Relogio::time_point inicio;
    Relogio::time_point ultima;  // the last answer heard
    std::function<void(std::uint32_t, const std::string&)> respondeu;
    Prazo* prazo = nullptr;  // woken once nobody is left
  };
  Varredura* varredura = nullptr;

  // The system's arping, for a process without the packet socket: unknown until first tried.
  std::optional<bool> arping_existe;
  // Addresses arping asked during this scan for every device on them (more than one answer);
  // every MAC it heard is in `respostas`.
  std::unordered_set<std::uint32_t> por_arping;

  bool pacote_tentado = false;
  asio::generic::datagram_protocol::socket pacote;
  bool escutando = false;
  int ouvintes = 0;  // EscutaArp objects alive
  std::map<std::uint32_t, std::set<std::string>> respostas;
  // Replies the system dropped on the packet socket: from then on the table is watched too,
  // since the kernel saw the replies we lost.
  std::uint64_t descartes_iniciais = 0;
  bool descartou = false;
  std::array<char, 2048> buffer{};
};

}  // namespace oskel::rede::detalhe
