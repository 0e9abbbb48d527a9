// How a device says its own name: unicast mDNS (UDP 5353: A, reverse PTR, DNS-SD PTR/SRV/TXT)
// and the NetBIOS node status (UDP 137) of Windows PCs, NAS and many recorders.
#include <optional>

#include "falso.hpp"

namespace oskel::falso {

namespace {

using asio::awaitable;
using asio::use_awaitable;
using asio::experimental::as_tuple;
using asio::ip::udp;

constexpr unsigned T_A = 1, T_PTR = 12, T_TXT = 16, T_SRV = 33, T_ANY = 255;

unsigned ler16(std::string_view m, std::size_t p) {
  return (static_cast<unsigned char>(m[p]) << 8) | static_cast<unsigned char>(m[p + 1]);
}

// A name at `pos`, following compression pointers (with a depth guard); nothing when the
// message is malformed.
std::optional<std::string> ler_nome(std::string_view m, std::size_t& pos, int profundidade = 0) {
  if (profundidade > 8) return std::nullopt;
  std::string nome;
  while (pos < m.size()) {
    auto len = static_cast<unsigned char>(m[pos]);
    if (len == 0) {
      ++pos;
      return nome;
    }
    if ((len & 0xC0) == 0xC0) {
      if (pos + 1 >= m.size()) return std::nullopt;
      std::size_t alvo = ((len & 0x3F) << 8) | static_cast<unsigned char>(m[pos + 1]);
      pos += 2;
      auto resto = ler_nome(m, alvo, profundidade + 1);
      if (!resto) return std::nullopt;
      return nome.empty() ? *resto : nome + "." + *resto;
    }
    if (pos + 1 + len > m.size()) return std::nullopt;
    if (!nome.empty()) nome += '.';
    nome.append(m.substr(pos + 1, len));
    pos += 1 + len;
  }
  return std::nullopt;
}

struct Registro {
  std::string dono;
  unsigned tipo;
  std::string dados;  // record data, already encoded
};

struct Mdns {
  std::vector<Registro> registros;
  std::chrono::milliseconds inundacao{0};
  bool ponteiros = false;  // flood with replies that multiply names through compression pointers
};

// 8 KB whose every record points into one long run of labels that points back at itself:
// a reader without the DNS limits makes megabytes of names of it.
std::string resposta_multiplicadora(std::string_view q) {
  std::string trecho = "\x02_s\x04_tcp";
  for (int i = 0; i < 100; ++i) trecho += "\x3f" + std::string(63, 'a');
  trecho += "\xC0\x0C";
  std::string registros;
  unsigned n = 0;
  for (; 12 + trecho.size() + registros.size() + 14 <= 8192; ++n) {
    registros += "\xC0\x0C";
    anexar16(registros, T_PTR);
    anexar16(registros, 1);
    anexar32(registros, 10);
    anexar16(registros, 2);
    registros += "\xC0\x0C";
  }
  std::string msg(q.substr(0, 2));
  anexar16(msg, 0x8400);
  anexar16(msg, 0);
  anexar16(msg, n);
  anexar16(msg, 0);
  anexar16(msg, 0);
  return msg + trecho + registros;
}

std::string txt_dados(const std::vector<std::string>& itens) {
  std::string r;
  for (const auto& t : itens) {
    r += static_cast<char>(std::min<std::size_t>(t.size(), 255));
    r += t.substr(0, 255);
  }
  if (r.empty()) r += '\0';
  return r;
}

Mdns montar_mdns(const Json& j, const Contexto& ctx) {
  Mdns m;
  std::string host = texto_perfil(j, "host", ctx) + ".local";
  auto ip = asio::ip::make_address_v4(ctx.ip).to_bytes();
  m.registros.push_back({host, T_A, std::string(reinterpret_cast<const char*>(ip.data()), 4)});
  std::string reverso = std::to_string(ip[3]) + "." + std::to_string(ip[2]) + "." + std::to_string(ip[1]) + "." +
                        std::to_string(ip[0]) + ".in-addr.arpa";
  m.registros.push_back({reverso, T_PTR, nome_dns(host)});
  m.inundacao = duracao_inundacao(j);
  m.ponteiros = j.contains("inundacao") && flag(j["inundacao"], "ponteiros");
  for (const auto& s : j.value("servicos", Json::array())) {
    std::string tipo = texto_perfil(s, "tipo", ctx) + ".local";
    std::string instancia = texto_perfil(s, "instancia", ctx) + "." + tipo;
    m.registros.push_back({"_services._dns-sd._udp.local", T_PTR, nome_dns(tipo)});
    m.registros.push_back({tipo, T_PTR, nome_dns(instancia)});
    std::string srv;
    anexar16(srv, 0);
    anexar16(srv, 0);
    anexar16(srv, static_cast<unsigned>(inteiro(s, "porta").value_or(0)));
    m.registros.push_back({instancia, T_SRV, srv + nome_dns(host)});
    std::vector<std::string> txt;
    for (const auto& t : lista_texto(s, "txt")) txt.push_back(preencher(t, ctx));
    m.registros.push_back({instancia, T_TXT, txt_dados(txt)});
  }
  return m;
}

bool mesmo_nome(std::string_view a, std::string_view b) {
  return texto_util::minusculas(a) == texto_util::minusculas(b);
}

void anexar_registro(std::string& msg, const Registro& r, std::uint32_t ttl, bool descarte) {
  msg += nome_dns(r.dono);
  anexar16(msg, r.tipo);
  anexar16(msg, descarte ? 0x8001 : 0x0001);
  anexar32(msg, ttl);
  anexar16(msg, static_cast<unsigned>(r.dados.size()));
  msg += r.dados;
}

// The reply to one query; empty when nothing asked is ours (responders stay silent then).
std::string resposta_mdns(const Mdns& m, std::string_view q, bool legado) {
  if (q.size() < 12 || (static_cast<unsigned char>(q[2]) & 0x80)) return {};
  unsigned perguntas = ler16(q, 4);
  std::size_t pos = 12;
  std::vector<const Registro*> respostas, adicionais;
  std::string eco;
  auto incluir = [](std::vector<const Registro*>& v, const Registro* r) {
    if (std::find(v.begin(), v.end(), r) == v.end()) v.push_back(r);
  };
  for (unsigned i = 0; i < perguntas; ++i) {
    auto nome = ler_nome(q, pos);
    if (!nome || pos + 4 > q.size()) return {};
    unsigned tipo = ler16(q, pos);
    pos += 4;
    eco += nome_dns(*nome);
    eco += q.substr(pos - 4, 2);
    anexar16(eco, 1);
    for (const auto& r : m.registros) {
      if (!mesmo_nome(r.dono, *nome) || (tipo != T_ANY && tipo != r.tipo)) continue;
      incluir(respostas, &r);
      if (r.tipo != T_PTR) continue;
      // A service instance brings its SRV, TXT and the host's address along.
      std::size_t p = 0;
      auto alvo = ler_nome(r.dados, p);
      bool instancia = false;
      for (const auto& extra : m.registros) {
        if (alvo && mesmo_nome(extra.dono, *alvo) && extra.tipo != T_PTR) {
          incluir(adicionais, &extra);
          instancia = instancia || extra.tipo == T_SRV;
        }
      }
      for (const auto& extra : m.registros)
        if (instancia && extra.tipo == T_A) incluir(adicionais, &extra);
    }
  }
  if (respostas.empty()) return {};
  std::erase_if(adicionais,
                [&](const Registro* r) { return std::find(respostas.begin(), respostas.end(), r) != respostas.end(); });
  std::string msg;
  msg += legado ? q.substr(0, 2) : std::string(2, '\0');
  anexar16(msg, 0x8400);
  anexar16(msg, legado ? perguntas : 0);
  anexar16(msg, static_cast<unsigned>(respostas.size()));
  anexar16(msg, 0);
  anexar16(msg, static_cast<unsigned>(adicionais.size()));
  if (legado) msg += eco;
  std::uint32_t ttl = legado ? 10 : 120;
  for (const auto* r : respostas) anexar_registro(msg, *r, ttl, !legado && r->tipo != T_PTR);
  for (const auto* r : adicionais) anexar_registro(msg, *r, ttl, !legado && r->tipo != T_PTR);
  return msg;
}

// ---- NetBIOS ----------------------------------------------------------------

struct NomeNetbios {
  std::string nome;
  unsigned sufixo;
  bool grupo;
};

struct Netbios {
  std::vector<NomeNetbios> nomes;
  std::array<unsigned char, 6> mac{};
  std::array<unsigned char, 4> ip{};
};

std::string decodificar_netbios(std::string_view codificado) {
  std::string r;
  for (std::size_t i = 0; i + 1 < codificado.size(); i += 2)
    r += static_cast<char>(((codificado[i] - 'A') << 4) | (codificado[i + 1] - 'A'));
  return r;
}

std::string resposta_netbios(const Netbios& n, std::string_view q) {
  if (q.size() < 50 || (static_cast<unsigned char>(q[2]) & 0x80) || static_cast<unsigned char>(q[12]) != 0x20)
    return {};
  std::string_view nome_q = q.substr(12, 34);
  unsigned tipo = ler16(q, 46);
  std::string msg(q.substr(0, 2));
  if (tipo == 0x21) {  // node status
    anexar16(msg, 0x8400);
    anexar16(msg, 0);
    anexar16(msg, 1);
    anexar16(msg, 0);
    anexar16(msg, 0);
    msg += nome_q;
    anexar16(msg, 0x21);
    anexar16(msg, 1);
    anexar32(msg, 0);
    std::string dados(1, static_cast<char>(n.nomes.size()));
    for (const auto& e : n.nomes) {
      std::string nome = e.nome.substr(0, 15);
      nome.resize(15, ' ');
      dados += nome;
      dados += static_cast<char>(e.sufixo);
      dados += static_cast<char>(e.grupo ? 0x84 : 0x04);
      dados += '\0';
    }
    dados.append(reinterpret_cast<const char*>(n.mac.data()), 6);
    dados.append(40, '\0');
    anexar16(msg, static_cast<unsigned>(dados.size()));
    return msg + dados;
  }
  if (tipo == 0x20) {  // name query: answer only for a unique name of ours
    std::string pedido = decodificar_netbios(nome_q.substr(1, 32));
    std::string base = texto_util::aparar(pedido.substr(0, 15));
    auto sufixo = static_cast<unsigned char>(pedido.size() > 15 ? pedido[15] : 0);
    bool nosso = std::any_of(n.nomes.begin(), n.nomes.end(), [&](const NomeNetbios& e) {
      return !e.grupo && e.sufixo == sufixo && mesmo_nome(e.nome, base);
    });
    if (!nosso) return {};
    anexar16(msg, 0x8500);
    anexar16(msg, 0);
    anexar16(msg, 1);
    anexar16(msg, 0);
    anexar16(msg, 0);
    msg += nome_q;
    anexar16(msg, 0x20);
    anexar16(msg, 1);
    anexar32(msg, 300000);
    anexar16(msg, 6);
    anexar16(msg, 0);
    msg.append(reinterpret_cast<const char*>(n.ip.data()), 4);
    return msg;
  }
  return {};
}

unsigned sufixo_de(const Json& v) {
  if (v.is_number_unsigned() || v.is_number_integer()) return v.get<unsigned>() & 0xFF;
  if (v.is_string()) return std::stoul(v.get<std::string>(), nullptr, 16) & 0xFF;
  return 0;
}

}  // namespace

void iniciar_mdns(Contexto& ctx, const Json& j) {
  auto cfg = std::make_shared<Mdns>(montar_mdns(j, ctx));
  asio::co_spawn(ctx.io,
                 escutar(udp_ligado(ctx, 5353, "224.0.0.251"),
                         [cfg](udp::socket& s, udp::endpoint origem, std::string_view msg) -> awaitable<void> {
                           // A query from a port other than 5353 is a one-shot (legacy) query:
                           // the answer goes back to it with its id and question.
                           bool legado = origem.port() != 5353;
                           bool unicast_pedido = msg.size() > 12 && [&] {
                             std::size_t p = 12;
                             return ler_nome(msg, p) && p + 4 <= msg.size() && (ler16(msg, p + 2) & 0x8000);
                           }();
                           if (cfg->inundacao.count() > 0 && legado) {
                             std::string r = cfg->ponteiros ? resposta_multiplicadora(msg)
                                                            : resposta_mdns(*cfg, msg, legado);
                             if (!r.empty()) inundar(s, origem, std::move(r), cfg->inundacao);
                             co_return;
                           }
                           std::string r = resposta_mdns(*cfg, msg, legado);
                           if (r.empty()) co_return;
                           udp::endpoint destino = legado || unicast_pedido
                                                       ? origem
                                                       : udp::endpoint(asio::ip::make_address_v4("224.0.0.251"), 5353);
                           co_await s.async_send_to(asio::buffer(r), destino, as_tuple(use_awaitable));
                         }),
                 asio::detached);
}

void iniciar_netbios(Contexto& ctx, const Json& j) {
  Netbios n;
  for (const auto& e : j.value("nomes", Json::array()))
    n.nomes.push_back({texto_perfil(e, "nome", ctx), sufixo_de(e.value("sufixo", Json(0))), flag(e, "grupo")});
  n.ip = asio::ip::make_address_v4(ctx.ip).to_bytes();
  auto partes = texto_util::dividir(ctx.mac, ':');
  for (std::size_t i = 0; i < 6 && i < partes.size(); ++i)
    n.mac[i] = static_cast<unsigned char>(std::stoul(partes[i], nullptr, 16));
  auto cfg = std::make_shared<Netbios>(n);
  asio::co_spawn(ctx.io,
                 escutar(udp_ligado(ctx, 137),
                         [cfg](udp::socket& s, udp::endpoint origem, std::string_view msg) -> awaitable<void> {
                           std::string r = resposta_netbios(*cfg, msg);
                           if (!r.empty()) co_await s.async_send_to(asio::buffer(r), origem, as_tuple(use_awaitable));
                         }),
                 asio::detached);
}

}  // namespace oskel::falso
