#include "core/monitoramento/identificacao_autenticada.hpp"

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>

#include "core/base/texto.hpp"
#include "core/conhecimento/devices_db.hpp"
#include "core/identificacao/fingerprint/anuncios.hpp"
#include "core/identificacao/models_db.hpp"
#include "core/monitoramento/cliente_http.hpp"
#include "core/monitoramento/intelbras.hpp"

namespace oskel::identificacao_autenticada {

namespace {

constexpr std::string_view USER_AGENT_ISAPI = "CorvexaPro/identificacao";
constexpr std::string_view CAMINHO_ISAPI = "/ISAPI/System/deviceInfo";
constexpr std::string_view CAMINHO_VAPIX = "/axis-cgi/param.cgi?action=list&group=root.Brand";
constexpr std::string_view CAMINHO_NOME = "/cgi-bin/magicBox.cgi?action=getMachineName";
constexpr long HTTP_RECUSADO = 401;

enum class Desfecho { sem_resposta, aceito, recusado, senha_retida };

struct Consulta {
  Desfecho desfecho = Desfecho::sem_resposta;
  fingerprint::Achados achados;
  std::vector<Json> canais;
  std::string por_que_retida;  // why the password was not sent, for the record
};

// One authenticated page by the HTTP client, with the device's own login allowed by Basic to
// its MAC only.
cliente_http::Resposta pedir(const Dispositivo& d, const Credencial& c, double timeout, std::string_view caminho) {
  const bool https = texto(d, "esquema_web") == "https";
  const auto porta = d.value("porta_web", Json());
  cliente_http::Pedido p;
  p.url = std::string(https ? "https://" : "http://") + texto(d, "ip") +
          (porta.is_number_integer() ? ":" + std::to_string(porta.get<int>()) : std::string()) + std::string(caminho);
  p.user_agent = std::string(USER_AGENT_ISAPI);
  p.timeout = timeout;
  p.usuario = c.usuario;
  p.senha = c.senha;
  if (c.do_equipamento) p.basic_em_claro_para_mac = texto(d, "mac");
  p.verificar_tls = false;
  p.sem_proxy = true;
  p.limite_corpo = 64 * 1024;
  return cliente_http::executar(p);
}

// The outcome of an authenticated page that did not give a 200.
std::optional<Desfecho> falha(const cliente_http::Resposta& resposta, Consulta& r) {
  if (!resposta.respondeu) return Desfecho::sem_resposta;
  if (resposta.status == HTTP_RECUSADO && resposta.basic_recusado) {
    r.por_que_retida = resposta.por_que_sem_basic;
    return Desfecho::senha_retida;
  }
  if (resposta.status == HTTP_RECUSADO) return Desfecho::recusado;
  if (resposta.status != 200) return Desfecho::sem_resposta;
  return std::nullopt;
}

bool eh_gravador(const Dispositivo& d, const std::string& modelo) {
  auto tipo = texto(d, "tipo_modelo");
  if (tipo.empty()) tipo = models_db::identificar_modelo(modelo).tipo;
  return tipo == models_db::T_NVR || tipo == models_db::T_DVR;
}

// One credential on the recorder CGI: its model, serial and name, and a recorder's channels.
Desfecho pela_cgi(const Dispositivo& d, const Credencial& c, double timeout, Consulta& r) {
  const bool https = texto(d, "esquema_web") == "https";
  intelbras::GravadorIntelbras g(texto(d, "ip"), c.usuario, c.senha, d.value("porta_web", Json()), https, timeout);
  if (c.do_equipamento) g.permitir_basic_para(texto(d, "mac"));
  Json info;
  try {
    info = g.info();
  } catch (const intelbras::ErroGravador& e) {
    const std::string_view erro = e.what();
    if (texto_util::comeca_com(erro, intelbras::INICIO_ERRO_BASIC)) {
      r.por_que_retida = std::string(erro.substr(intelbras::INICIO_ERRO_BASIC.size()));
      return Desfecho::senha_retida;
    }
    return erro == intelbras::ERRO_401 ? Desfecho::recusado : Desfecho::sem_resposta;
  }
  // The credential is good: the rest is asked with it, and what fails there is only missing.
  Json achado = {{"modelo", texto(info, "modelo")}, {"serial", texto(info, "serial")}};
  try {
    auto nome = g.pedir_opcional(CAMINHO_NOME);
    if (auto it = nome.find("name"); it != nome.end()) achado["nome"] = it->second;
  } catch (const intelbras::ErroGravador&) {
  }
  r.achados = fingerprint::achados_login(achado, fingerprint::TECNICA_CGI);
  if (eh_gravador(d, texto(info, "modelo"))) {
    try {
      r.canais = g.canais();
    } catch (const intelbras::ErroGravador&) {
    }
  }
  return Desfecho::aceito;
}

// One credential on Hikvision's device information.
Desfecho pela_isapi(const Dispositivo& d, const Credencial& c, double timeout, Consulta& r) {
  auto resposta = pedir(d, c, timeout, CAMINHO_ISAPI);
  if (auto f = falha(resposta, r)) return *f;
  r.achados = fingerprint::achados_login(fingerprint::detalhe::ler_isapi_dispositivo(resposta.corpo),
                                         fingerprint::TECNICA_ISAPI);
  return Desfecho::aceito;
}

// One credential on Axis' brand parameters: the product number is the model; the product
// type ("Network Camera") stays as a clue of the kind.
Desfecho pela_vapix(const Dispositivo& d, const Credencial& c, double timeout, Consulta& r) {
  auto resposta = pedir(d, c, timeout, CAMINHO_VAPIX);
  if (auto f = falha(resposta, r)) return *f;
  auto marca = intelbras::detalhe::kv(texto_util::utf8_valido(resposta.corpo));
  auto valor = [&](const char* chave) {
    auto it = marca.find(std::string("root.Brand.") + chave);
    return it == marca.end() ? std::string() : it->second;
  };
  r.achados = fingerprint::achados_login({{"modelo", valor("ProdNbr")}}, fingerprint::TECNICA_VAPIX);
  if (auto tipo = valor("ProdType"); !tipo.empty())
    r.achados.push_back(fingerprint::evidencia(fingerprint::TECNICA_VAPIX, "ProdType", tipo));
  if (auto nome = valor("ProdFullName"); !nome.empty())
    r.achados.push_back(fingerprint::evidencia(fingerprint::TECNICA_VAPIX, "ProdFullName", nome));
  return Desfecho::aceito;
}

// Each credential once, in order; a refusal ends only that credential, silence ends the device.
Consulta consultar(const Dispositivo& d, const std::string& fam, const std::vector<Credencial>& credenciais,
                   double timeout) {
  Consulta r;
  for (const auto& c : credenciais) {
    Consulta tentativa;
    Desfecho f = Desfecho::sem_resposta;
    try {
      f = fam == "hikvision" ? pela_isapi(d, c, timeout, tentativa)
          : fam == "axis"    ? pela_vapix(d, c, timeout, tentativa)
                             : pela_cgi(d, c, timeout, tentativa);
    } catch (const std::exception&) {
      f = Desfecho::sem_resposta;  // a port the client cannot use, or anything unexpected
    }
    if (f == Desfecho::recusado) {
      r.desfecho = Desfecho::recusado;
      continue;
    }
    if (f == Desfecho::senha_retida) {
      // A device that refuses Digest asks every other credential the same way.
      tentativa.desfecho = f;
      return tentativa;
    }
    if (f == Desfecho::aceito) {
      tentativa.desfecho = f;
      return tentativa;
    }
    r.desfecho = Desfecho::sem_resposta;
    break;
  }
  return r;
}

}  // namespace

std::optional<Credencial> ler_login(std::string_view t) {
  auto dois_pontos = t.find(':');
  if (dois_pontos == std::string_view::npos || dois_pontos == 0) return std::nullopt;
  return Credencial{std::string(t.substr(0, dois_pontos)), std::string(t.substr(dois_pontos + 1))};
}

std::string familia(const Dispositivo& d) {
  std::vector<std::string> partes;
  for (auto campo : {"fabricante", "fabricante_fp", "nome", "server"}) partes.push_back(texto(d, campo));
  const auto tudo = texto_util::minusculas_utf8(texto_util::juntar(partes, " "));
  if (texto_util::contem(tudo, "hikvision") || texto_util::comeca_com(texto(d, "modelo"), "DS-")) return "hikvision";
  if (texto_util::contem(texto_util::minusculas_utf8(texto(d, "fabricante")), "axis communications")) return "axis";
  // Amcrest's units are made by Dahua and answer its CGI.
  if (intelbras::eh_intelbras_ou_dahua(d) || texto_util::contem(tudo, "amcrest")) return "intelbras";
  return {};
}

std::string resumo(const Resumo& r) {
  if (r.tentados == 0) return "Login: nenhum equipamento de fabricante conhecido para identificar.";
  std::string s = "Login: credenciais aceitas por " + std::to_string(r.identificados) + " equipamento(s)";
  if (r.recusados) s += ", recusadas por " + std::to_string(r.recusados);
  if (r.senha_retida)
    s += "; " + std::to_string(r.senha_retida) + " pediu(ram) a senha sem criptografia (HTTP Basic) e não a recebeu";
  if (r.cameras_nomeadas) s += "; " + std::to_string(r.cameras_nomeadas) + " câmera(s) nomeada(s) pelo gravador";
  return s + ".";
}

namespace detalhe {

std::vector<Credencial> credenciais_do(const Dispositivo& d, const Opcoes& opcoes) {
  std::vector<Credencial> r;
  auto juntar = [&r](Credencial c) {
    const bool repetida = std::any_of(r.begin(), r.end(), [&](const Credencial& x) {
      return x.usuario == c.usuario && x.senha == c.senha;
    });
    if (c.usuario.empty() || repetida) return;
    r.push_back(std::move(c));
  };
  if (opcoes.usar_armazenadas && !texto(d, "mac").empty()) {
    auto guardado = devices_db::obter(texto(d, "mac"));
    juntar({texto_util::aparar(texto(guardado, "usuario")), texto(guardado, "senha"), /*do_equipamento=*/true});
  }
  for (const auto& c : opcoes.logins) juntar(c);
  return r;
}

}  // namespace detalhe

Resumo identificar(std::vector<Dispositivo>& dispositivos, const Opcoes& opcoes) {
  struct Alvo {
    std::size_t indice;
    std::string familia;
    std::vector<Credencial> credenciais;
    Consulta consulta;
  };
  std::vector<Alvo> alvos;
  for (std::size_t i = 0; i < dispositivos.size(); ++i) {
    const auto& d = dispositivos[i];
    if (!d.is_object() || flag(d, "offline") || texto(d, "ip").empty() || !inteiro(d, "porta_web")) continue;
    auto fam = familia(d);
    auto credenciais = detalhe::credenciais_do(d, opcoes);
    if (!fam.empty() && !credenciais.empty()) alvos.push_back({i, std::move(fam), std::move(credenciais), {}});
  }

  // libcurl blocks: a few threads, each taking the next device.
  std::atomic<std::size_t> proximo{0};
  auto trabalhar = [&] {
    for (std::size_t k; (k = proximo++) < alvos.size();)
      alvos[k].consulta =
          consultar(dispositivos[alvos[k].indice], alvos[k].familia, alvos[k].credenciais, opcoes.timeout);
  };
  std::vector<std::thread> fios;
  const std::size_t n = std::min(std::max<std::size_t>(1, opcoes.em_paralelo), alvos.size());
  for (std::size_t t = 0; t < n; ++t) fios.emplace_back(trabalhar);
  for (auto& f : fios) f.join();

  Resumo r;
  r.tentados = alvos.size();
  std::vector<std::pair<std::size_t, std::map<std::string, std::string>>> titulos;
  for (const auto& a : alvos) {
    if (a.consulta.desfecho == Desfecho::recusado) ++r.recusados;
    if (a.consulta.desfecho == Desfecho::senha_retida) {
      ++r.senha_retida;
      dispositivos[a.indice]["aviso_login"] = "Senha não enviada: " + a.consulta.por_que_retida;
    }
    if (a.consulta.desfecho != Desfecho::aceito) continue;
    ++r.identificados;
    fingerprint::aplicar_achados(dispositivos[a.indice], a.consulta.achados);
    if (!a.consulta.canais.empty())
      titulos.emplace_back(a.indice, fingerprint::titulos_por_endereco(a.consulta.canais));
  }
  for (const auto& [gravador, por_ip] : titulos)
    for (std::size_t i = 0; i < dispositivos.size(); ++i) {
      auto it = por_ip.find(texto(dispositivos[i], "ip"));
      if (i == gravador || it == por_ip.end() || flag(dispositivos[i], "offline")) continue;
      if (!fingerprint::aplicar_achados(dispositivos[i], fingerprint::achados_canal(it->second)).empty())
        ++r.cameras_nomeadas;
    }
  return r;
}

}  // namespace oskel::identificacao_autenticada
