#include "gui/edicoes_hub.hpp"

#include <QTimer>

#include <map>

#include "core/agente/sync_hub.hpp"
#include "core/conhecimento/projetos.hpp"
#include "gui/app.hpp"
#include "gui/tabela_dispositivos.hpp"

namespace oskel::gui {

namespace fs = std::filesystem;

VerificadorEdicoesHub::VerificadorEdicoesHub(App& app) : QObject(&app), app_(app) {
  timer_ = new QTimer(this);
  timer_->setInterval(INTERVALO_EDICOES_HUB_MS);
  connect(timer_, &QTimer::timeout, this, [this] { verificar(); });
  timer_->start();
}

int VerificadorEdicoesHub::verificar() {
  auto& est = app_.estado;
  try {
    if (!est.projeto_atual) return 0;
    const auto arquivo = projetos::caminho(*est.projeto_atual);
    std::error_code ec;
    const auto mtime = fs::last_write_time(arquivo, ec);
    if (ec) return 0;
    // Another project is open: its file's time starts over.
    if (projeto_ != *est.projeto_atual) {
      projeto_ = *est.projeto_atual;
      mtime_ = mtime;
      return 0;
    }
    if (mtime_ && *mtime_ == mtime) return 0;
    mtime_ = mtime;
    projetos::Versao versao;
    const auto p = projetos::abrir(arquivo, &versao);
    // The window's own save: nothing to take.
    if (est.versao_projeto && *est.versao_projeto == versao) return 0;
    std::map<std::string, const Json*> por_chave;
    for (const auto& d : p["dispositivos"])
      if (auto chave = sync_hub::chave_hub(d); !chave.empty()) por_chave[chave] = &d;  // the later one wins
    int copiados = 0;
    for (auto& d : est.dispositivos) {
      auto it = por_chave.find(sync_hub::chave_hub(d));
      if (it == por_chave.end()) continue;
      for (const auto& [campo_hub, campo] : sync_hub::CAMPOS_HUB) {
        const std::string chave(campo);
        const auto no_disco = texto(*it->second, chave);
        if (texto(d, chave) == no_disco) continue;
        d[chave] = no_disco;
        if (chave == "apelido" && !flag(*it->second, "apelido_automatico")) {
          d.erase("apelido_automatico");
          d.erase("apelido_origem");
        }
        ++copiados;
      }
    }
    // The window now holds what the agent wrote: its next save goes over this version.
    est.versao_projeto = versao;
    if (copiados) {
      app_.tabela_dispositivos()->render();
      app_.status("Projeto atualizado com as edições feitas no Oskel Hub.");
    }
    return copiados;
  } catch (...) {
    return 0;  // again in 15 s
  }
}

}  // namespace oskel::gui
