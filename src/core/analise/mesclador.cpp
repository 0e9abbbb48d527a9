#include "core/analise/mesclador.hpp"

#include <algorithm>
#include <unordered_map>

#include "core/conhecimento/devices_db.hpp"
#include "core/base/ipv4.hpp"
#include "core/base/ordenacao.hpp"
#include "core/base/texto.hpp"

namespace oskel::mesclador {

namespace {

int ordem(std::string_view situacao) {
  if (situacao == DIVERGENTE) return 0;
  if (situacao == SO_ARQUIVO) return 1;
  if (situacao == SO_REDE) return 2;
  return 3;
}

std::string valor(const Dispositivo& d, std::string_view campo) { return texto_util::aparar(texto(d, campo)); }

// Keys in the order they first occur, each with its last record.
template <typename D>
struct Indice {
  std::vector<std::string> ordem;
  std::unordered_map<std::string, D*> por_chave;

  template <typename Lista>
  explicit Indice(Lista& lista) {
    for (auto& d : lista) {
      auto chave = dispositivo::chave_historico(d);
      auto [it, novo] = por_chave.emplace(chave, &d);
      if (novo)
        ordem.push_back(chave);
      else
        it->second = &d;
    }
  }
  D* achar(const std::string& chave) const {
    auto it = por_chave.find(chave);
    return it == por_chave.end() ? nullptr : it->second;
  }
};

Linha nova_linha(std::string_view situacao, const std::string& chave, const Dispositivo& d) {
  return {std::string(situacao), chave, texto(d, "ip"), texto(d, "mac"), {}};
}

}  // namespace

Resultado comparar(const std::vector<Dispositivo>& importados, const std::vector<Dispositivo>& atuais) {
  Indice<const Dispositivo> arquivo(importados), rede(atuais);
  Resultado r;
  for (const auto& chave : rede.ordem) {
    const Dispositivo& atual = *rede.achar(chave);
    const Dispositivo* do_arquivo = arquivo.achar(chave);
    if (!do_arquivo) {
      r.linhas.push_back(nova_linha(SO_REDE, chave, atual));
      continue;
    }
    auto l = nova_linha(IGUAL, chave, atual);
    for (const auto& [campo, rotulo] : CAMPOS) {
      auto v_rede = valor(atual, campo), v_arq = valor(*do_arquivo, campo);
      if (v_rede == v_arq) continue;
      // The edited file wins by default, but an empty cell never erases a value.
      auto escolha = !v_rede.empty() && v_arq.empty() ? REDE : ARQUIVO;
      l.campos.push_back({std::string(campo), std::string(rotulo), v_rede, v_arq, std::string(escolha)});
    }
    if (!l.campos.empty()) l.situacao = DIVERGENTE;
    r.linhas.push_back(std::move(l));
  }
  for (const auto& chave : arquivo.ordem)
    if (!rede.achar(chave)) r.linhas.push_back(nova_linha(SO_ARQUIVO, chave, *arquivo.achar(chave)));

  ordenar_por(r.linhas, [](const Linha& l) { return std::pair{ordem(l.situacao), ipv4::ordem(l.ip)}; });

  r.resumo = Json::object();
  std::size_t divergencias = 0;
  for (const auto& l : r.linhas) {
    r.resumo[l.situacao] = r.resumo.value(l.situacao, 0) + 1;
    divergencias += l.campos.size();
  }
  r.resumo["divergencias"] = divergencias;
  return r;
}

int aplicar(const std::vector<Linha>& linhas, std::vector<Dispositivo>& atuais) {
  Indice<Dispositivo> rede(atuais);
  int alterados = 0;
  for (const auto& l : linhas) {
    if (l.situacao != DIVERGENTE) continue;
    Dispositivo* d = rede.achar(l.chave);
    if (!d) continue;
    bool mudou = false;
    for (const auto& dif : l.campos) {
      if (dif.escolha != ARQUIVO || valor(*d, dif.campo) == dif.valor_arquivo) continue;
      (*d)[dif.campo] = dif.valor_arquivo;
      mudou = true;
      // The technician's own correction, as if typed in the editor.
      if (dif.campo == "tipo" && !dif.valor_arquivo.empty()) {
        (*d)["tipo_manual"] = dif.valor_arquivo;
        (*d)["confianca"] = 100;
      }
      if (dif.campo == "apelido") d->erase("apelido_automatico");
    }
    if (!mudou) continue;
    ++alterados;
    auto mac = texto(*d, "mac");
    if (mac.empty()) continue;
    devices_db::Campos campos{
        .apelido = texto(*d, "apelido"), .local = texto(*d, "local"), .obs = texto(*d, "obs_disp")};
    if (auto tipo_manual = texto(*d, "tipo_manual"); !tipo_manual.empty()) campos.tipo_manual = tipo_manual;
    devices_db::definir(mac, campos);
  }
  return alterados;
}

int marcar_todos(std::vector<Linha>& linhas, std::string_view origem) {
  if (origem != ARQUIVO && origem != REDE) return 0;
  int n = 0;
  for (auto& l : linhas)
    for (auto& dif : l.campos) {
      dif.escolha = origem;
      ++n;
    }
  return n;
}

std::string texto_resumo(const Json& resumo) {
  auto divergencias = inteiro(resumo, "divergencias").value_or(0);
  if (divergencias == 0) return "Nenhuma divergência: o arquivo e a varredura estão iguais.";
  std::vector<std::string> partes{std::to_string(divergencias) + " divergência(s) em " +
                                  std::to_string(inteiro(resumo, DIVERGENTE).value_or(0)) + " equipamento(s)"};
  if (auto n = inteiro(resumo, SO_ARQUIVO).value_or(0)) partes.push_back(std::to_string(n) + " só no arquivo");
  if (auto n = inteiro(resumo, SO_REDE).value_or(0)) partes.push_back(std::to_string(n) + " só na rede");
  return texto_util::juntar(partes, " | ");
}

}  // namespace oskel::mesclador
