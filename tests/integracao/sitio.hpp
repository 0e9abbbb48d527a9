#pragma once
// The simulated site seen from a test: the ground truth read from the site description,
// what a scan of it must show, and a checker that lists every difference between a scan
// result and that truth. The test process runs inside the site's scanner namespace
// (scripts/sitio.sh executar ... -- oskel_testes_integracao), so whatever it sends can only
// reach the site's own namespaces.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/json_util.hpp"

namespace oskel::teste {

struct DispositivoSimulado {
  std::string id;
  std::string ip;                // primary address
  std::vector<std::string> ips;  // the primary and the extra ones
  std::string mac;               // 12 upper-case hex digits
  bool icmp = true;
  std::vector<int> portas;  // every open TCP port, ascending
  Json esperado;            // identification the device gives without a login ("nome", "modelo"...)
  Json entrada;             // its whole entry of the description
};

// What a scan must show at one address of the site.
struct EnderecoEsperado {
  std::string ip;
  std::vector<std::string> macs;  // ascending; more than one is a duplicate address
  std::vector<int> portas;        // every open TCP port of the devices at the address
  bool responde_ping = false;
  bool eh_scanner = false;  // the scanner's own address (its MAC may be unknown to itself)
  std::vector<const DispositivoSimulado*> dispositivos;
};

class Sitio {
 public:
  // The site this process runs in, or nullptr when it was not started inside one.
  static const Sitio* atual();
  // A site read from a description file, for looking at the truth without building it.
  static Sitio de_arquivo(const std::string& arquivo, const std::string& id_execucao = "");

  const Json& descricao() const { return descricao_; }
  std::string id_execucao() const { return id_; }
  std::string alvo() const;  // the whole site network as a scan target
  std::string rede() const;  // its a.b.c.0/24 key
  std::string ip_scanner() const;
  const std::vector<DispositivoSimulado>& dispositivos() const { return dispositivos_; }
  // The devices beyond point-to-point links without ARP (a VPN), each on a tun device of
  // the scanner's own: no MAC, reached with no gateway.
  const std::vector<DispositivoSimulado>& remotos() const { return remotos_; }
  const DispositivoSimulado& dispositivo(std::string_view id) const;  // throws when unknown

  // Every live address in numeric order, the scanner's own included; devices named in
  // `desligados` are left out (see desligar()).
  std::vector<EnderecoEsperado> enderecos(const std::set<std::string>& desligados = {}) const;
  // The conflicts a scan must report, in the order the scan driver lists them.
  std::vector<Json> conflitos_esperados(const std::set<std::string>& desligados = {}) const;
  // historico.json as the description says the last visit left it.
  Json historico_inicial() const;

  // Takes a device off the site (its link down) and, when `esquecer`, makes the scanner
  // forget its neighbour entry, as it does some minutes after a device leaves; otherwise the
  // entry stays as an earlier scan left it (the cable pulled a moment ago). religar() undoes it.
  void desligar(std::string_view id, bool esquecer = true) const;
  void religar(std::string_view id) const;

 private:
  Json descricao_;
  std::string id_;
  std::vector<DispositivoSimulado> dispositivos_;
  std::vector<DispositivoSimulado> remotos_;
};

// A device off the site for the life of this object (Sitio::desligar, then religar).
class Desligado {
 public:
  Desligado(const Sitio& sitio, std::string id, bool esquecer = true) : sitio_(sitio), id_(std::move(id)) {
    sitio_.desligar(id_, esquecer);
  }
  ~Desligado() { sitio_.religar(id_); }
  Desligado(const Desligado&) = delete;
  Desligado& operator=(const Desligado&) = delete;

 private:
  const Sitio& sitio_;
  std::string id_;
};

// Makes sure this namespace's neighbour table holds a MAC for the address (one echo first
// when it does not); false when it still holds none.
bool vizinho_lembrado(const std::string& ip);

// True when CI is set: then a missing site fails instead of skipping.
bool em_ci();

struct OpcoesConferencia {
  bool sondou_portas = true;
  std::vector<int> portas_sondadas;  // the port list the scan tested (empty: the 39 known ports)
  bool historico = true;             // the data folder held historico_inicial() before the scan
  std::set<std::string> desligados;  // devices taken down before this scan (whatever the neighbour table kept)
  std::set<std::string> ja_registrados;  // MAC keys a previous scan of this data folder recorded
  bool nomes_automaticos = false;        // names given after the scan (command line): not empty
};

// Every difference between a scan result (device records and conflicts) and the site, one
// readable line each; empty when the scan saw the site exactly as it is.
std::vector<std::string> conferir(const Sitio& sitio, const Json& dispositivos, const Json& conflitos,
                                  const OpcoesConferencia& opcoes = {});

// The remote devices (Sitio::remotos) as one target, "a.b.c.x-y" over their addresses.
std::string alvo_remotos(const Sitio& sitio);
// Every difference between a scan of that target and the remote devices: each alive, no
// MAC (nothing resolves neighbours over a tunnel), latency only where it answers the echo,
// its open ports among `portas_sondadas` (none when empty), nobody else.
std::vector<std::string> conferir_remotos(const Sitio& sitio, const Json& dispositivos,
                                          const std::vector<int>& portas_sondadas);

// The 39 known ports, in table order, and the 16 of the quick list.
const std::vector<int>& portas_conhecidas();
const std::vector<int>& portas_rapidas();

// A result computed once per process and shared by every test that asks for the same key
// (a scan of the whole site takes seconds; several tests look at the same one).
const Json& uma_vez(const std::string& chave, const std::function<Json()>& calcular);

}  // namespace oskel::teste

// The site of this run, or a skip (a failure under CI) when the test runs outside one.
#define OSKEL_SITIO_OU_PULAR(nome)                                                                    \
  const ::oskel::teste::Sitio* nome##_ptr = ::oskel::teste::Sitio::atual();                           \
  if (!nome##_ptr) {                                                                                  \
    if (::oskel::teste::em_ci()) FAIL() << "CI definido e o teste não roda dentro do sítio simulado"; \
    GTEST_SKIP() << "fora do sítio simulado: rode pelo ctest ou por scripts/sitio.sh executar";       \
  }                                                                                                   \
  const ::oskel::teste::Sitio& nome = *nome##_ptr
