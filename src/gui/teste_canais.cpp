#include "gui/teste_canais.hpp"

#include <cstdio>
#include <memory>

#include "core/base/texto.hpp"
#include "core/monitoramento/intelbras.hpp"
#include "gui/app.hpp"
#include "gui/consulta.hpp"

namespace oskel::gui {

namespace {

constexpr std::size_t CANAIS_LISTADOS = 40;
constexpr std::size_t NOME_CANAL_MAX = 28;

QString q(const std::string& s) { return QString::fromStdString(s); }

struct Resultado {
  std::string erro;
  Json identidade;
  std::vector<Json> canais;
};

std::string ou_interrogacao(const std::string& s) { return s.empty() ? std::string("?") : s; }

}  // namespace

std::string texto_canais(const Json& identidade, const std::vector<Json>& canais) {
  std::size_t online = 0, offline = 0;
  for (const auto& c : canais) {
    auto it = c.find("online");
    if (it == c.end() || !it->is_boolean()) continue;
    (it->get<bool>() ? online : offline)++;
  }
  std::string t = "Modelo: " + ou_interrogacao(texto(identidade, "modelo")) +
                  "   Série: " + ou_interrogacao(texto(identidade, "serial")) + "\n";
  t += "Leitura por: " + (canais.empty() ? std::string("-") : texto(canais.front(), "origem")) + "\n";
  t += std::to_string(online) + " online · " + std::to_string(offline) + " offline · " + std::to_string(canais.size()) +
       " canal(is)\n\n";
  for (std::size_t i = 0; i < canais.size() && i < CANAIS_LISTADOS; ++i) {
    const auto& c = canais[i];
    auto it = c.find("online");
    const char* marca = it == c.end() || !it->is_boolean() ? "⚪" : it->get<bool>() ? "🟢" : "🔴";
    char numero[16];
    std::snprintf(numero, sizeof numero, "%2lld", static_cast<long long>(inteiro(c, "canal").value_or(0)));
    t += std::string(marca) + "  Canal " + numero + "  " + texto_util::cortar_utf8(texto(c, "nome"), NOME_CANAL_MAX);
    if (auto ip = texto(c, "ip"); !ip.empty()) t += "  (" + ip + ")";
    t += "\n";
  }
  if (canais.size() > CANAIS_LISTADOS) t += "…\n";
  t += "\nNo monitoramento, cada canal aparece como uma linha dentro do grupo deste gravador (opção '📼 Canais dos "
       "gravadores Intelbras').";
  return t;
}

void testar_canais_gravador(App& app, const Dispositivo& d, QWidget* pai) {
  const auto ip = texto(d, "ip");
  const auto usuario = texto_util::aparar(texto(d, "usuario"));
  const auto senha = texto_util::aparar(texto(d, "senha"));
  if (usuario.empty() || senha.empty()) {
    app.dialogos().informar(pai, "Falta usuário/senha",
                            "Cadastre o usuário e a senha do gravador em\nbotão direito → ✎ Editar identificação e "
                            "local.\n\nDica: crie no gravador um usuário só de visualização para isso.");
    return;
  }
  app.status(q("Consultando os canais do gravador " + ip + "…"));
  Json porta = ausente(d, "porta_web") ? Json(nullptr) : d["porta_web"];
  const std::string porta_txt = porta.is_number_integer() ? std::to_string(porta.get<long long>())
                                : porta.is_string()       ? porta.get<std::string>()
                                                          : std::string();
  const bool https = porta_txt == "443" || porta_txt == "8443";
  App* janela = &app;
  const auto mac = texto(d, "mac");  // the stored login is this recorder's own
  std::function<Resultado()> corpo = [janela, ip, usuario, senha, porta, https, mac] {
    Resultado r;
    try {
      intelbras::GravadorIntelbras g(ip, usuario, senha, porta, https);
      g.permitir_basic_para(mac);
      g.definir_interrupcao([janela] { return janela->encerrando(); });
      r.identidade = g.info();
      r.canais = g.canais();
    } catch (const intelbras::ErroGravador& e) {
      r.erro = e.what();
    } catch (const std::exception& e) {
      r.erro = std::string("erro inesperado: ") + e.what();
    }
    return r;
  };
  std::function<void(Resultado)> pronto = [janela, ip, pai](Resultado r) {
    if (!r.erro.empty()) {
      janela->status(q("Gravador " + ip + ": " + r.erro));
      janela->dialogos().erro(pai, "Não foi possível ler os canais",
                              q("Gravador " + ip + "\n\n" + r.erro +
                                "\n\nConfira: é Intelbras/Dahua? usuário e senha corretos? a porta web do gravador "
                                "está acessível deste PC?"));
      return;
    }
    std::size_t online = 0, offline = 0;
    for (const auto& c : r.canais) {
      auto it = c.find("online");
      if (it != c.end() && it->is_boolean()) (it->get<bool>() ? online : offline)++;
    }
    janela->status(q("Gravador " + ip + ": " + std::to_string(online) + " canal(is) ok, " + std::to_string(offline) +
                     " offline."));
    janela->dialogos().informar(pai, "Canais do gravador", q(texto_canais(r.identidade, r.canais)));
  };
  consultar_quando_pronto(app, &app, std::move(corpo), std::move(pronto));
}

}  // namespace oskel::gui
