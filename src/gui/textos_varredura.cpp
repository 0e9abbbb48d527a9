#include "gui/textos_varredura.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "core/base/ipv4.hpp"
#include "core/base/texto.hpp"
#include "core/varredura/alvos.hpp"
#include "core/varredura/modos.hpp"
#include "core/varredura/scanner.hpp"
#include "gui/linhas_dispositivos.hpp"

namespace oskel::gui::textos {

namespace {

constexpr std::size_t PORTAS_SEM_ESTIMATIVA = 200;
constexpr std::size_t NOVOS_LISTADOS = 15;
constexpr std::size_t CONFLITOS_LISTADOS = 12;
constexpr std::size_t FABRICANTE_NO_AVISO = 24;

const char* const ERROS_DESCRICAO[] = {"não entendi", "informe", "faixa inv", "nenhum", "a faixa"};

std::vector<std::string> pedacos(std::string_view alvo) {
  std::vector<std::string> r;
  std::string atual;
  auto fechar = [&] {
    if (!texto_util::aparar(atual).empty()) r.push_back(texto_util::aparar(atual));
    atual.clear();
  };
  for (char c : alvo) {
    if (c == ',' || c == ';')
      fechar();
    else
      atual.push_back(c);
  }
  fechar();
  return r;
}

// A MAC that is not valid is shown as stored.
std::string mac_exibido(const std::string& mac) {
  auto colon = linhas::mac_dois_pontos(mac);
  return colon.empty() ? mac : colon;
}

long arredondar(double x) { return static_cast<long>(std::nearbyint(x)); }

}  // namespace

std::string milhares(std::size_t n) {
  const auto digitos = std::to_string(n);
  std::string r;
  for (std::size_t i = 0; i < digitos.size(); ++i) {
    if (i > 0 && (digitos.size() - i) % 3 == 0) r.push_back('.');
    r.push_back(digitos[i]);
  }
  return r;
}

std::optional<Previa> previa_alvo(std::string_view alvo) {
  try {
    if (alvo.empty()) return std::nullopt;
    if (pedacos(alvo).size() > 1) {
      try {
        auto ips = alvos::interpretar(alvo);
        std::map<std::string, std::size_t> por_rede;
        for (const auto& ip : ips) ++por_rede[ipv4::rede24(ip)];
        std::vector<std::string> itens;
        for (const auto& [rede, n] : por_rede) itens.push_back(rede + " (" + std::to_string(n) + ")");
        return Previa{"→ " + std::to_string(por_rede.size()) + " redes, " + std::to_string(ips.size()) +
                          " endereços: " + texto_util::juntar(itens, ", "),
                      false};
      } catch (const alvos::ErroAlvo& e) {
        return Previa{std::string("→ ") + e.what(), true};
      }
    }
    auto desc = alvos::descrever(alvo);
    auto baixo = texto_util::minusculas_utf8(desc);
    bool erro = std::any_of(std::begin(ERROS_DESCRICAO), std::end(ERROS_DESCRICAO),
                            [&](const char* p) { return texto_util::comeca_com(baixo, p); });
    return Previa{"→ " + desc, erro};
  } catch (...) {
    return std::nullopt;
  }
}

std::string alcance_efetivo(std::string_view modo, std::string_view alcance) {
  return std::string(modos::alcance_efetivo(modo, alcance));
}

std::size_t portas_testadas(std::string_view modo, std::string_view alcance) {
  const modos::Modo* m = modos::achar(modo);
  if (!m) m = modos::achar(modos::MODO_PADRAO);
  return modos::portas(*m, alcance).size();
}

std::string rotulo_modo(std::string_view modo) {
  if (modo == "rapido") return "Rápido";
  if (modo == "completo") return "Completo";
  if (modo == "profundo") return "Profundo";
  return std::string(modo);
}

std::string rotulo_alcance(std::string_view alcance) {
  std::string nome(alcance);
  if (!nome.empty()) nome[0] = static_cast<char>(nome[0] - 'a' + 'A');
  return nome + " (" + milhares(scanner::portas_do_alcance(alcance).size()) + ")";
}

double minutos_estimados(std::size_t portas, std::size_t hosts) {
  const double h = static_cast<double>(std::max<std::size_t>(1, hosts));
  const double paralelo = static_cast<double>(std::max<std::size_t>(1, std::min<std::size_t>(24, hosts)));
  return (static_cast<double>(portas) / 600.0 * 0.35) * h / paralelo / 60.0;
}

std::string texto_estimativa(double t) {
  if (t < 1) return "menos de 1 min";
  if (t < 60) return "~" + std::to_string(arredondar(t)) + " min";
  char buf[32];
  std::snprintf(buf, sizeof buf, "~%.1f h", t / 60.0);
  return buf;
}

std::size_t hosts_do_alvo(std::string_view alvo) {
  try {
    return alvos::interpretar(alvo).size();
  } catch (...) {
    return 0;
  }
}

std::string texto_restante(double minutos) {
  if (minutos < 1) return "falta menos de 1 min";
  if (minutos < 60) return "faltam ~" + std::to_string(arredondar(minutos)) + " min";
  char buf[32];
  std::snprintf(buf, sizeof buf, "faltam ~%.1f h", minutos / 60.0);
  return buf;
}

std::optional<double> EstimativaRestante::atualizar(std::string_view texto, std::size_t feito, std::size_t total,
                                                    double agora_s) {
  constexpr double SEGUNDOS_MINIMOS = 3.0;
  // The step is the text before its first digit ("Descoberta: ", "Identificando: ").
  const auto etapa = std::string(texto.substr(0, std::min(texto.find_first_of("0123456789"), texto.size())));
  if (etapa != etapa_ || feito < ultimo_) {
    etapa_ = etapa;
    feito_inicio_ = feito;
    inicio_s_ = agora_s;
  }
  ultimo_ = feito;
  const double passou = agora_s - inicio_s_;
  if (total == 0 || feito >= total || feito <= feito_inicio_ || passou < SEGUNDOS_MINIMOS) return std::nullopt;
  const double ritmo = passou / static_cast<double>(feito - feito_inicio_);
  return ritmo * static_cast<double>(total - feito) / 60.0;
}

std::string previa_portas(std::string_view modo, std::string_view alcance, std::size_t hosts) {
  const std::size_t p = portas_testadas(modo, alcance);
  if (p <= PORTAS_SEM_ESTIMATIVA) return std::to_string(p) + " portas por equipamento.";
  return milhares(p) + " portas por equipamento — estimativa: " + texto_estimativa(minutos_estimados(p, hosts));
}

std::string aviso_alvo_invalido(std::string_view erro) {
  return std::string(erro) +
         "\n\nFormatos aceitos:\n"
         "  192.168.1.10            um IP\n"
         "  192.168.1.10-50         faixa\n"
         "  192.168.1               bloco inteiro\n"
         "  192.168.1.0/24          CIDR\n"
         "  192.168.1.10, 10.0.0.5  vários";
}

std::string pergunta_rede_diferente(const std::vector<std::string>& redes, std::string_view chave) {
  return "A tela tem resultados de " + texto_util::juntar(redes, ", ") + ".\nVocê vai varrer " + std::string(chave) +
         ".\n\nSIM  = limpar a tela e varrer só a nova rede\nNÃO  = somar os resultados na mesma lista\n"
         "CANCELAR = não fazer nada";
}

std::string pergunta_demorada(std::size_t portas, std::size_t hosts, double minutos) {
  return "Você escolheu " + milhares(portas) + " portas em " + milhares(hosts) + " endereços.\n\nEstimativa: ~" +
         milhares(static_cast<std::size_t>(std::max(0L, arredondar(minutos)))) +
         " minutos.\n\nDica: para levantar todas as portas de UM equipamento, digite só o IP dele no campo de "
         "rede.\n\nContinuar mesmo assim?";
}

std::string pergunta_primeira_varredura(std::string_view chave) {
  return "Não há histórico de " + std::string(chave) +
         " neste computador.\n\nSem uma base de comparação, esta varredura não vai apontar equipamentos novos nem "
         "os que sumiram.\n\nSIM = carregar o CSV da última visita agora\nNÃO = varrer assim mesmo (vira a base "
         "para as próximas)\nCANCELAR = não varrer";
}

std::string pergunta_limpar_tela() {
  return "Isso vai limpar a lista atual da tela.\n\nSe ainda não salvou este levantamento, use Arquivo → Salvar "
         "projeto.\n\nDeseja limpar mesmo assim?";
}

std::string pergunta_esquecer_historico(std::string_view chave, std::size_t quantos) {
  return "A rede " + std::string(chave) + " tem " + std::to_string(quantos) +
         " equipamento(s) no histórico.\n\nSIM = começar do zero (não mostra mais os antigos como OFFLINE)\n"
         "NÃO = manter o histórico, para continuar acompanhando quem sumiu";
}

std::vector<std::string> redes_na_tela(const std::vector<Dispositivo>& dispositivos) {
  std::set<std::string> r;
  for (const auto& d : dispositivos)
    if (auto rede = ipv4::rede24(texto(d, "ip")); !rede.empty()) r.insert(rede);
  return {r.begin(), r.end()};
}

std::string status_concluido(const std::vector<Dispositivo>& dispositivos) {
  std::size_t novos = 0, offline = 0;
  for (const auto& d : dispositivos) {
    if (flag(d, "novo")) ++novos;
    if (flag(d, "offline")) ++offline;
  }
  auto s = "Varredura concluída — " + std::to_string(dispositivos.size()) + " dispositivo(s)";
  if (novos) s += ", " + std::to_string(novos) + " novo(s)";
  if (offline) s += ", " + std::to_string(offline) + " offline";
  return s;
}

std::string aviso_novos(const std::vector<Dispositivo>& dispositivos) {
  std::vector<const Dispositivo*> novos;
  for (const auto& d : dispositivos)
    if (flag(d, "novo")) novos.push_back(&d);
  if (novos.empty()) return {};
  auto s = std::to_string(novos.size()) + " equipamento(s) que não estavam aqui antes:\n\n";
  for (std::size_t i = 0; i < novos.size() && i < NOVOS_LISTADOS; ++i) {
    const auto& d = *novos[i];
    auto nome = texto(d, "apelido");
    if (nome.empty()) nome = texto(d, "tipo");
    s += "• " + texto(d, "ip") + "  " + nome + "  (" + texto_util::cortar_utf8(texto(d, "fabricante"), FABRICANTE_NO_AVISO) +
         ")\n";
  }
  if (novos.size() > NOVOS_LISTADOS) s += "\n... e mais " + std::to_string(novos.size() - NOVOS_LISTADOS) + "\n";
  s += "\nEles estão destacados em azul na lista. Use o filtro '🆕 Só novos' para ver apenas eles.";
  return s;
}

std::string aviso_conflitos(const std::vector<Conflito>& conflitos) {
  if (conflitos.empty()) return {};
  auto s = std::to_string(conflitos.size()) + " conflito(s) encontrado(s):\n\n";
  for (std::size_t i = 0; i < conflitos.size() && i < CONFLITOS_LISTADOS; ++i) {
    const auto& c = conflitos[i];
    std::vector<std::string> macs;
    for (const auto& m : lista_texto(c, "macs")) macs.push_back(mac_exibido(m));
    s += "• [" + texto(c, "tipo") + "] " + texto(c, "ip") + ": " + texto_util::juntar(macs, ", ") + "\n";
  }
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

std::string aviso_fora_da_faixa(const std::vector<Json>& unidades) {
  if (unidades.empty()) return {};
  auto s = std::to_string(unidades.size()) +
           " equipamento(s) responderam no mesmo cabo, mas com endereço de outra rede. Ajuste o IP para "
           "integrá-los:\n\n";
  for (std::size_t i = 0; i < unidades.size() && i < CONFLITOS_LISTADOS; ++i) {
    const auto& u = unidades[i];
    std::vector<std::string> partes;
    for (const char* campo : {"fabricante", "modelo"})
      if (auto v = texto(u, campo); !v.empty()) partes.push_back(v);
    s += "• " + texto(u, "ip");
    if (!partes.empty()) s += " — " + texto_util::juntar(partes, " ");
    if (auto mac = texto(u, "mac"); !mac.empty()) s += " (" + mac_exibido(mac) + ")";
    if (u.contains("ativado") && u["ativado"] == false) s += " — NÃO ATIVADO";
    s += "\n";
  }
  if (unidades.size() > CONFLITOS_LISTADOS)
    s += "… e mais " + std::to_string(unidades.size() - CONFLITOS_LISTADOS) + " (veja o PDF)\n";
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

std::string portas_encontradas(std::string_view ip, const std::vector<int>& portas) {
  std::vector<std::string> itens;
  for (int p : portas) itens.push_back(std::to_string(p));
  return std::string(ip) + "\n\n" + std::to_string(portas.size()) + " porta(s) aberta(s):\n" +
         (itens.empty() ? std::string("nenhuma") : texto_util::juntar(itens, ", "));
}

}  // namespace oskel::gui::textos
