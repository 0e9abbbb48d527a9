// The vendor discovery protocols of the simulated cameras and recorders: Hikvision's XML
// probe (UDP 37020, group 239.255.255.250) and the Dahua/Intelbras search (UDP 37810, group
// 239.255.255.251, a 32-byte "DHIP" header and a JSON body). Units answer to the group by
// default, which is how one on another subnet is still heard.
#include "falso.hpp"

namespace oskel::falso {

namespace {

using asio::awaitable;
using asio::use_awaitable;
using asio::experimental::as_tuple;
using asio::ip::udp;

constexpr std::string_view GRUPO_SADP = "239.255.255.250";
constexpr std::uint16_t PORTA_SADP = 37020;
constexpr std::string_view GRUPO_DH = "239.255.255.251";
constexpr std::uint16_t PORTA_DH = 37810;

struct Resposta {
  std::string corpo;
  bool ao_grupo = true;
};

std::string texto_ou(const Json& j, std::string_view campo, std::string padrao, const Contexto& ctx) {
  auto v = texto_perfil(j, campo, ctx);
  return v.empty() ? padrao : v;
}

// The answer goes to the group (the default) or back to whoever asked.
void iniciar(Contexto& ctx, std::uint16_t porta, std::string_view grupo, std::shared_ptr<Resposta> r,
             bool (*pergunta)(std::string_view)) {
  const udp::endpoint destino_grupo(asio::ip::make_address_v4(grupo), porta);
  asio::co_spawn(ctx.io,
                 escutar(udp_ligado(ctx, porta, grupo),
                         [r, pergunta, destino_grupo](udp::socket& s, udp::endpoint origem,
                                                      std::string_view msg) -> awaitable<void> {
                           if (!pergunta(msg)) co_return;
                           auto destino = r->ao_grupo ? destino_grupo : origem;
                           co_await s.async_send_to(asio::buffer(r->corpo), destino, as_tuple(use_awaitable));
                         }),
                 asio::detached);
}

bool sonda_sadp(std::string_view msg) {
  return msg.find("<Probe>") != std::string_view::npos && msg.find("inquiry") != std::string_view::npos;
}

std::uint32_t le32(std::string_view d, std::size_t p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(d[p + static_cast<std::size_t>(i)]);
  return v;
}

bool busca_dh(std::string_view msg) {
  if (msg.size() < 32 || msg.substr(4, 4) != "DHIP") return false;
  auto corpo = msg.substr(32, std::min<std::size_t>(le32(msg, 16), msg.size() - 32));
  auto j = Json::parse(corpo, nullptr, false);
  return j.is_object() && texto(j, "method") == "DHDiscover.search";
}

std::string mac_com(const Contexto& ctx, char separador) {
  std::string m = texto_util::minusculas(ctx.mac);
  std::replace(m.begin(), m.end(), ':', separador);
  return m;
}

void anexar_le32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

void iniciar_sadp(Contexto& ctx, const Json& j) {
  auto r = std::make_shared<Resposta>();
  r->ao_grupo = texto(j, "resposta") != "origem";
  const bool ativado = !j.contains("ativado") || flag(j, "ativado");
  // The probe's Uuid is not echoed: answers to the group serve whoever asked.
  r->corpo = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProbeMatch><Uuid>00000000-0000-0000-0000-000000000000</Uuid>"
             "<Types>inquiry</Types><DeviceType>" +
             texto_ou(j, "tipo", "138", ctx) + "</DeviceType><DeviceDescription>" + texto_perfil(j, "modelo", ctx) +
             "</DeviceDescription><DeviceSN>" + texto_perfil(j, "serial", ctx) +
             "</DeviceSN><CommandPort>8000</CommandPort><HttpPort>80</HttpPort><MAC>" + mac_com(ctx, '-') +
             "</MAC><IPv4Address>" + ctx.ip + "</IPv4Address><IPv4SubnetMask>" +
             texto_ou(j, "mascara", "255.255.255.0", ctx) + "</IPv4SubnetMask><IPv4Gateway>" +
             texto_perfil(j, "gateway", ctx) + "</IPv4Gateway><DHCP>false</DHCP><SoftwareVersion>" +
             texto_perfil(j, "firmware", ctx) + "</SoftwareVersion><Activated>" + (ativado ? "true" : "false") +
             "</Activated></ProbeMatch>";
  iniciar(ctx, PORTA_SADP, GRUPO_SADP, r, &sonda_sadp);
}

void iniciar_dhdiscover(Contexto& ctx, const Json& j) {
  auto r = std::make_shared<Resposta>();
  r->ao_grupo = texto(j, "resposta") != "origem";
  Json info = {{"DeviceClass", texto_ou(j, "classe", "IPC", ctx)},
               {"DeviceType", texto_perfil(j, "modelo", ctx)},
               {"HttpPort", 80},
               {"IPv4Address",
                {{"DefaultGateway", texto_perfil(j, "gateway", ctx)},
                 {"DhcpEnable", false},
                 {"IPAddress", ctx.ip},
                 {"SubnetMask", texto_ou(j, "mascara", "255.255.255.0", ctx)}}},
               {"MachineName", texto_perfil(j, "nome", ctx)},
               {"Port", 37777},
               {"SerialNo", texto_perfil(j, "serial", ctx)},
               {"Vendor", texto_ou(j, "fabricante", "Dahua", ctx)},
               {"Version", texto_perfil(j, "firmware", ctx)}};
  Json corpo = {{"mac", mac_com(ctx, ':')}, {"method", "client.notifyDevInfo"}, {"params", {{"deviceInfo", info}}}};
  const std::string texto_corpo = corpo.dump();
  std::string msg;
  anexar_le32(msg, 32);
  msg += "DHIP";
  anexar_le32(msg, 0);
  anexar_le32(msg, 0);
  anexar_le32(msg, static_cast<std::uint32_t>(texto_corpo.size()));
  anexar_le32(msg, 0);
  anexar_le32(msg, static_cast<std::uint32_t>(texto_corpo.size()));
  anexar_le32(msg, 0);
  r->corpo = msg + texto_corpo;
  iniciar(ctx, PORTA_DH, GRUPO_DH, r, &busca_dh);
}

}  // namespace oskel::falso
