#pragma once
// The scan tab's texts worked out without a widget: the target and port previews, the time
// estimate, and the questions and notices around a scan.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::gui::textos {

// "38512" -> "38.512".
std::string milhares(std::size_t n);

struct Previa {
  std::string texto;  // begins with "→ "
  bool erro = false;  // shown in light red
};
// The line under the target field; nothing when it is to be cleared.
std::optional<Previa> previa_alvo(std::string_view alvo);

// The range a mode and range stand for ("profundo" with "conhecidas" counts as "completo").
std::string alcance_efetivo(std::string_view modo, std::string_view alcance);
// How many ports a scan in that mode and range tests on each address (modos::portas).
std::size_t portas_testadas(std::string_view modo, std::string_view alcance);
// The selectors' labels: "Rápido", "Completo", "Profundo"; "Conhecidas (39)", "Completo (65.535)".
std::string rotulo_modo(std::string_view modo);
std::string rotulo_alcance(std::string_view alcance);
// Estimated minutes for P ports on H addresses.
double minutos_estimados(std::size_t portas, std::size_t hosts);
// "menos de 1 min", "~7 min", "~1.5 h".
std::string texto_estimativa(double minutos);
// The status line after a range or mode change, for H target addresses: the ports the scan
// will test.
std::string previa_portas(std::string_view modo, std::string_view alcance, std::size_t hosts);
// "faltam ~7 min", "falta menos de 1 min", "faltam ~1.5 h".
std::string texto_restante(double minutos);

// The time left of a scan's step, from how far its counter went since the step began (a new
// text before the counter, or a counter that went back, is a new step).
class EstimativaRestante {
 public:
  // Minutes left at `agora_s` seconds, once the step ran long enough to tell.
  std::optional<double> atualizar(std::string_view texto, std::size_t feito, std::size_t total, double agora_s);
  void reiniciar() { etapa_.clear(); }

 private:
  std::string etapa_;
  std::size_t feito_inicio_ = 0, ultimo_ = 0;
  double inicio_s_ = 0;
};
// Addresses of a target text, 0 when it does not expand.
std::size_t hosts_do_alvo(std::string_view alvo);

std::string aviso_alvo_invalido(std::string_view erro);
std::string pergunta_rede_diferente(const std::vector<std::string>& redes_na_tela, std::string_view chave);
std::string pergunta_demorada(std::size_t portas, std::size_t hosts, double minutos);
std::string pergunta_primeira_varredura(std::string_view chave);
std::string pergunta_limpar_tela();
std::string pergunta_esquecer_historico(std::string_view chave, std::size_t quantos);

// The /24 networks of the devices on screen, sorted, without repeats.
std::vector<std::string> redes_na_tela(const std::vector<Dispositivo>& dispositivos);

std::string status_concluido(const std::vector<Dispositivo>& dispositivos);
// The list of new devices, at most 15; empty when none is new.
std::string aviso_novos(const std::vector<Dispositivo>& dispositivos);
// This scan's conflicts, at most 12; empty when there are none.
std::string aviso_conflitos(const std::vector<Conflito>& conflitos);
// Units that answered the scan's multicast questions from another network (a camera on its
// factory address): address, vendor and model, not-activated ones flagged; empty for none.
std::string aviso_fora_da_faixa(const std::vector<Json>& unidades);
std::string portas_encontradas(std::string_view ip, const std::vector<int>& portas);

}  // namespace oskel::gui::textos
