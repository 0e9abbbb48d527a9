// oskel-hub-falso --pasta DIR [--codigo CODIGO] [--chave CHAVE]: the stand-in hub as a program
// of its own (the soak, manual tries). Once serving it writes DIR/ca.pem (its certificate,
// for OSKEL_HUB_CA) and DIR/hub.json {"base": OSKEL_HUB value, "controle": URL}; the control
// server (plain HTTP on loopback) takes:
//   POST /falhar     {"rota": "registro|status|documento", "falhas": [Falha...], "sempre": Falha|null}
//   POST /alteracao  {"id": 1, "chave": "...", "campos": {...}}
//   POST /config     {"config": {...}, "versao": 3}
//   POST /comando    {"comando": "inventario"}
//   POST /esquecer-documento   (the hub asks for the document again)
//   GET  /pedidos    {"registro": n, "status": n, "documento": n, "ultimo_status": {...}}
//   GET  /documento  the last PDF uploaded (404 before any)
// where Falha is {"status": 500} | {"lixo": true} | {"enorme": bytes} | {"atraso_ms": ms} |
// {"derrubar": true} | {"corpo": "text of a 200 answer"}. Runs until SIGTERM or SIGINT.
#include <httplib.h>
#include <signal.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "hub_falso.hpp"

namespace {

using oskel::teste::HubFalso;
using oskel::teste::JsonHub;

std::string opcao(int argc, char** argv, const std::string& nome, const std::string& padrao) {
  for (int i = 1; i + 1 < argc; ++i)
    if (argv[i] == nome) return argv[i + 1];
  return padrao;
}

std::optional<HubFalso::Rota> rota_de(const std::string& nome) {
  if (nome == "registro") return HubFalso::Rota::registro;
  if (nome == "status") return HubFalso::Rota::status;
  if (nome == "documento") return HubFalso::Rota::documento;
  return std::nullopt;
}

HubFalso::Falha falha_de(const JsonHub& j) {
  HubFalso::Falha f;
  f.status = j.value("status", 0);
  f.lixo = j.value("lixo", false);
  f.enorme = j.value("enorme", std::size_t{0});
  f.atraso_ms = j.value("atraso_ms", 0);
  f.derrubar = j.value("derrubar", false);
  f.corpo = j.value("corpo", "");
  return f;
}

void gravar(const std::filesystem::path& arquivo, const std::string& conteudo) {
  auto tmp = arquivo;
  tmp += ".tmp";
  std::ofstream(tmp, std::ios::binary) << conteudo;
  std::filesystem::rename(tmp, arquivo);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path pasta = opcao(argc, argv, "--pasta", "");
  if (pasta.empty()) {
    std::cerr << "uso: oskel-hub-falso --pasta DIR [--codigo CODIGO] [--chave CHAVE]\n";
    return 2;
  }
  sigset_t sinais;
  sigemptyset(&sinais);
  sigaddset(&sinais, SIGTERM);
  sigaddset(&sinais, SIGINT);
  pthread_sigmask(SIG_BLOCK, &sinais, nullptr);  // the servers' threads inherit it

  std::filesystem::create_directories(pasta);
  HubFalso hub(opcao(argc, argv, "--codigo", "AB12-CD34-EF56"), opcao(argc, argv, "--chave", "cxp_teste_9f3a1c"));
  httplib::Server controle;
  auto json = [](const httplib::Request& q) { return JsonHub::parse(q.body, nullptr, false); };
  controle.Post("/falhar", [&](const httplib::Request& q, httplib::Response& r) {
    auto j = json(q);
    auto rota = rota_de(j.value("rota", ""));
    if (!rota) {
      r.status = 400;
      return;
    }
    std::vector<HubFalso::Falha> falhas;
    for (const auto& f : j.value("falhas", JsonHub::array())) falhas.push_back(falha_de(f));
    hub.falhar(*rota, falhas);
    if (j.contains("sempre"))
      hub.falhar_sempre(*rota, j["sempre"].is_null() ? std::nullopt : std::optional(falha_de(j["sempre"])));
  });
  controle.Post("/alteracao", [&](const httplib::Request& q, httplib::Response&) { hub.adicionar_alteracao(json(q)); });
  controle.Post("/config", [&](const httplib::Request& q, httplib::Response&) {
    auto j = json(q);
    hub.definir_config(j.value("config", JsonHub()), j.value("versao", JsonHub()));
  });
  controle.Post("/comando", [&](const httplib::Request& q, httplib::Response&) {
    hub.definir_comando(json(q).value("comando", ""));
  });
  controle.Post("/esquecer-documento", [&](const httplib::Request&, httplib::Response&) { hub.esquecer_documento(); });
  controle.Get("/pedidos", [&](const httplib::Request&, httplib::Response& r) {
    auto status = hub.pedidos(HubFalso::Rota::status);
    JsonHub j = {{"registro", hub.total(HubFalso::Rota::registro)},
                 {"status", status.size()},
                 {"documento", hub.total(HubFalso::Rota::documento)},
                 {"ultimo_status", status.empty() ? JsonHub() : status.back().json}};
    r.set_content(j.dump(), "application/json");
  });
  controle.Get("/documento", [&](const httplib::Request&, httplib::Response& r) {
    auto pdf = hub.documento();
    if (pdf.empty())
      r.status = 404;
    else
      r.set_content(pdf, "application/pdf");
  });
  int porta_controle = controle.bind_to_any_port("127.0.0.1");
  std::thread fio([&] { controle.listen_after_bind(); });

  gravar(pasta / "ca.pem", hub.certificado_pem());
  gravar(pasta / "hub.json",
         JsonHub{{"base", hub.base()}, {"controle", "http://127.0.0.1:" + std::to_string(porta_controle)}}.dump());
  int sinal = 0;
  sigwait(&sinais, &sinal);
  controle.stop();
  fio.join();
  return 0;
}
