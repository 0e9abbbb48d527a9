// oskel-dispositivo-falso --perfil ARQ.json [--pronto ARQ]
// Speaks for one simulated device until SIGTERM. `--pronto` names a file written once every
// socket of the profile is bound, so the site can wait for it instead of guessing.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "falso.hpp"

namespace oskel::falso {

namespace {

// "{arquivo:REL}": the whole file, as recorded; only beneath the description's folder.
std::string com_arquivos(std::string s, const Contexto& ctx) {
  constexpr std::string_view ABRE = "{arquivo:";
  for (auto pos = s.find(ABRE); pos != std::string::npos; pos = s.find(ABRE, pos)) {
    auto fim = s.find('}', pos);
    if (fim == std::string::npos) break;
    const std::filesystem::path rel = s.substr(pos + ABRE.size(), fim - pos - ABRE.size());
    if (ctx.pasta.empty() || rel.is_absolute() || rel.lexically_normal().string().rfind("..", 0) == 0)
      throw std::runtime_error("arquivo fora da pasta da descrição: " + rel.string());
    std::ifstream f(std::filesystem::path(ctx.pasta) / rel, std::ios::binary);
    if (!f) throw std::runtime_error("arquivo da descrição não encontrado: " + rel.string());
    std::ostringstream o;
    o << f.rdbuf();
    const std::string conteudo = o.str();
    s.replace(pos, fim + 1 - pos, conteudo);
    pos += conteudo.size();
  }
  return s;
}

}  // namespace

std::string preencher(std::string_view modelo, const Contexto& ctx) {
  std::string hex;
  for (char c : ctx.mac)
    if (c != ':') hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string s = com_arquivos(std::string(modelo), ctx);
  for (auto [de, para] :
       {std::pair<std::string_view, std::string_view>{"{ip}", ctx.ip}, {"{mac}", ctx.mac}, {"{mac_hex}", hex}}) {
    for (auto pos = s.find(de); pos != std::string::npos; pos = s.find(de, pos + para.size()))
      s.replace(pos, de.size(), para);
  }
  return s;
}

std::string texto_perfil(const Json& obj, std::string_view campo, const Contexto& ctx) {
  return preencher(texto(obj, campo), ctx);
}

std::string bytes_perfil(const std::string& valor) {
  if (valor.rfind("hex:", 0) != 0) return valor;
  std::string r;
  for (std::size_t i = 4; i + 1 < valor.size(); i += 2)
    r += static_cast<char>(std::stoi(valor.substr(i, 2), nullptr, 16));
  return r;
}

void inundar(asio::ip::udp::socket& s, asio::ip::udp::endpoint destino, std::string mensagem,
             std::chrono::milliseconds duracao) {
  auto fim = std::chrono::steady_clock::now() + duracao;
  auto enviar = [&s, destino, mensagem = std::move(mensagem), fim]() -> asio::awaitable<void> {
    while (std::chrono::steady_clock::now() < fim) {
      auto [ec, n] = co_await s.async_send_to(asio::buffer(mensagem), destino,
                                              asio::experimental::as_tuple(asio::use_awaitable));
      (void)n;
      if (ec && ec != asio::error::no_buffer_space && ec != asio::error::would_block) co_return;
    }
  };
  asio::co_spawn(s.get_executor(), std::move(enviar), asio::detached);
}

std::chrono::milliseconds duracao_inundacao(const Json& secao) {
  if (!secao.contains("inundacao")) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(inteiro(secao["inundacao"], "duracao_ms").value_or(3000));
}

std::string cabecalho(std::string_view bloco, std::string_view nome) {
  std::size_t inicio = 0;
  while (inicio < bloco.size()) {
    auto fim = bloco.find('\n', inicio);
    if (fim == std::string_view::npos) fim = bloco.size();
    std::string_view linha = bloco.substr(inicio, fim - inicio);
    if (linha.size() > nome.size() && linha[nome.size()] == ':' &&
        texto_util::minusculas(linha.substr(0, nome.size())) == texto_util::minusculas(nome))
      return texto_util::aparar(linha.substr(nome.size() + 1));
    inicio = fim + 1;
  }
  return {};
}

asio::ip::udp::socket udp_ligado(Contexto& ctx, std::uint16_t porta, std::string_view grupo) {
  asio::ip::udp::socket s(ctx.io, asio::ip::udp::v4());
  s.set_option(asio::socket_base::reuse_address(true));
  s.bind({asio::ip::address_v4::any(), porta});
  if (!grupo.empty()) {
    auto local = asio::ip::make_address_v4(ctx.ip);
    s.set_option(asio::ip::multicast::join_group(asio::ip::make_address_v4(grupo), local));
    s.set_option(asio::ip::multicast::outbound_interface(local));
  }
  return s;
}

asio::ip::tcp::acceptor tcp_ouvindo(Contexto& ctx, std::uint16_t porta) {
  asio::ip::tcp::acceptor a(ctx.io, asio::ip::tcp::v4());
  a.set_option(asio::socket_base::reuse_address(true));
  a.bind({asio::ip::address_v4::any(), porta});
  a.listen(128);
  return a;
}

std::string nome_dns(std::string_view nome) {
  std::string r;
  for (const auto& rotulo : texto_util::dividir(nome, '.')) {
    if (rotulo.empty()) continue;
    r += static_cast<char>(rotulo.size());
    r += rotulo;
  }
  r += '\0';
  return r;
}

void anexar16(std::string& s, unsigned v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}

void anexar32(std::string& s, std::uint32_t v) {
  anexar16(s, v >> 16);
  anexar16(s, v & 0xFFFF);
}

}  // namespace oskel::falso

int main(int argc, char** argv) {
  using namespace oskel;
  std::string arquivo_perfil, arquivo_pronto;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view op = argv[i];
    if (op == "--perfil") arquivo_perfil = argv[i + 1];
    if (op == "--pronto") arquivo_pronto = argv[i + 1];
  }
  auto perfil = arquivo_perfil.empty() ? std::nullopt : ler_json(arquivo_perfil);
  if (!perfil || !perfil->is_object()) {
    std::cerr << "uso: oskel-dispositivo-falso --perfil PERFIL.json [--pronto ARQ]\n";
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  asio::io_context io;
  falso::Contexto ctx{io, texto(*perfil, "ip"), texto(*perfil, "mac"), texto(*perfil, "pasta")};
  try {
    const Json& p = *perfil;
    if (p.contains("tcp")) falso::iniciar_tcp_mudo(ctx, p["tcp"]);
    if (p.contains("saudacoes")) falso::iniciar_saudacoes(ctx, p["saudacoes"]);
    if (p.contains("rtsp")) falso::iniciar_rtsp(ctx, p["rtsp"]);
    if (p.contains("http")) falso::iniciar_http(ctx, p["http"]);
    if (p.contains("onvif")) falso::iniciar_onvif(ctx, p["onvif"]);
    if (p.contains("ssdp")) falso::iniciar_ssdp(ctx, p["ssdp"]);
    if (p.contains("mdns")) falso::iniciar_mdns(ctx, p["mdns"]);
    if (p.contains("netbios")) falso::iniciar_netbios(ctx, p["netbios"]);
    if (p.contains("sadp")) falso::iniciar_sadp(ctx, p["sadp"]);
    if (p.contains("dhdiscover")) falso::iniciar_dhdiscover(ctx, p["dhdiscover"]);
  } catch (const std::exception& e) {
    std::cerr << "oskel-dispositivo-falso " << ctx.ip << ": " << e.what() << "\n";
    return 1;
  }
  asio::signal_set sinais(io, SIGTERM, SIGINT);
  sinais.async_wait([&](std::error_code, int) { io.stop(); });
  if (!arquivo_pronto.empty()) std::ofstream(arquivo_pronto) << "pronto\n";
  io.run();
  return 0;
}
