#pragma once
// Messages from the window's worker threads (scan, single-device port search) to the
// window's thread, which drains the queue every 120 ms. Workers never touch a widget or the
// lists on screen: they only put messages here.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::gui {

// "prog": a worker's progress.
struct MsgProgresso {
  std::size_t feito = 0;
  std::size_t total = 0;
  std::string texto;
};
// "ok": a scan that finished (also a stopped one, with what it found before stopping).
struct MsgConcluido {
  std::vector<Dispositivo> dispositivos;
  std::vector<Conflito> conflitos;
  std::vector<std::string> avisos;  // what the scan could not do (no right to see duplicates, ...)
  std::vector<Json> fora_da_faixa;  // units heard from addresses outside the target
  std::string alvo;                 // the target scanned: what the scan looked at
  bool interrompida = false;        // stopped by the technician before its end
};
// "portas_ok": the full port search of one device. The device is found again on screen by
// its group key (MAC, else address): the list may have been replaced meanwhile.
struct MsgPortas {
  std::string chave;
  std::string ip;
  std::vector<int> portas;
};
// "erro": a worker that failed, with the text to show. A failed port search does not give
// the scan buttons back while a scan runs.
struct MsgErro {
  std::string texto;
  bool da_varredura = true;
};

// "saude": the site's health checked after a scan: each checked device's `saude` by its group
// key and address (the list may have changed meanwhile), and the summary line.
struct MsgSaude {
  std::vector<std::pair<std::string, Json>> por_chave;  // "key|ip" -> saude
  std::string resumo;
  bool interrompida = false;  // stopped: the list stays as it was
};

using Mensagem = std::variant<MsgProgresso, MsgConcluido, MsgPortas, MsgErro, MsgSaude>;

class FilaMensagens {
 public:
  void colocar(Mensagem m) {
    std::lock_guard trava(mutex_);
    itens_.push_back(std::move(m));
  }
  // Everything waiting, oldest first, without blocking.
  std::deque<Mensagem> retirar_todas() {
    std::lock_guard trava(mutex_);
    std::deque<Mensagem> r;
    r.swap(itens_);
    return r;
  }
  std::size_t tamanho() const {
    std::lock_guard trava(mutex_);
    return itens_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Mensagem> itens_;
};

}  // namespace oskel::gui
