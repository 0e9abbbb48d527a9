#include "gui/linhas_dispositivos.hpp"

#include <algorithm>
#include <set>

#include "core/base/mac_utils.hpp"
#include "core/base/texto.hpp"
#include "core/identificacao/classifier.hpp"
#include "core/varredura/scanner.hpp"

namespace oskel::gui::linhas {

namespace {

constexpr std::size_t FABRICANTE_MAX = 30;
constexpr std::size_t MODELO_MAX = 22;
constexpr std::size_t PORTAS_NA_CELULA = 6;

std::string ou_traco(std::string s) { return s.empty() ? std::string("—") : s; }

// The addresses and MACs the conflicts name: a duplicate address, and every address of one
// MAC answering at several (a conflict whose "ip" lists them all).
struct EmConflito {
  std::set<std::string> ips, macs;
  explicit EmConflito(const std::vector<Conflito>& conflitos) {
    for (const auto& c : conflitos) {
      for (const auto& ip : texto_util::dividir(texto(c, "ip"), ','))
        if (auto limpo = texto_util::aparar(ip); !limpo.empty()) ips.insert(limpo);
      if (texto(c, "tipo") == scanner::MESMO_MAC)
        for (const auto& m : lista_texto(c, "macs")) macs.insert(mac_utils::limpar(m));
    }
  }
  bool de(const Dispositivo& d) const {
    if (ips.count(texto(d, "ip")) || (!texto(d, "mac").empty() && macs.count(mac_utils::limpar(texto(d, "mac")))))
      return true;
    auto it = d.find("macs_extras");
    return it != d.end() && it->is_array() && !it->empty();
  }
};

// The MAC, with how many others answered at the same address.
std::string texto_mac(const Dispositivo& d) {
  auto mac = ou_traco(mac_dois_pontos(texto(d, "mac")));
  const auto extras = lista_texto(d, "macs_extras");
  if (!extras.empty()) mac += " (+" + std::to_string(extras.size()) + ")";
  return mac;
}


std::string texto_tipo(const Dispositivo& d) {
  const auto tipo = texto(d, "tipo");
  if (flag(d, "offline")) return "⚠ OFFLINE — " + tipo;
  if (flag(d, "novo")) return "🆕 NOVO — " + tipo;
  if (flag(d, "dhcp_suspeito")) return "⟳ DHCP? — " + tipo;
  if (!texto(d, "tipo_manual").empty()) return "✓ " + tipo;
  return tipo;
}

std::string texto_portas(const Dispositivo& d) {
  if (flag(d, "offline")) return "visto em " + texto(d, "visto_por_ultimo");
  return ou_traco(scanner::nome_portas(portas(d), PORTAS_NA_CELULA));
}

std::string texto_confianca(const Dispositivo& d) {
  auto c = inteiro(d, "confianca");
  if (!c) {
    auto n = numero(d, "confianca");
    if (n) c = static_cast<std::int64_t>(*n);
  }
  return std::to_string(c.value_or(0)) + "%";
}

Linha linha_de(const Dispositivo& d, const std::vector<grupos::Grupo>& grupos, const std::string& etiqueta,
               std::size_t indice) {
  Linha l;
  l.indice = indice;
  l.etiqueta = etiqueta;
  const auto apelido = texto(d, "apelido");
  l.nome_automatico = flag(d, "apelido_automatico") && !apelido.empty();
  l.celulas = {
      texto(d, "ip"),
      dispositivo::rede_do(d),
      texto_mac(d),
      l.nome_automatico ? "✨ " + apelido : apelido,
      texto(d, "local"),
      rotulo_grupo(d, grupos),
      texto_util::cortar_utf8(ou_traco(texto(d, "fabricante")), FABRICANTE_MAX),
      texto_tipo(d),
      texto_util::cortar_utf8(ou_traco(texto(d, "modelo")), MODELO_MAX),
      texto_portas(d),
      texto_confianca(d),
      ausente(d, "porta_web") ? std::string() : std::string("🌐"),
      texto_saude(d),
  };
  return l;
}

bool passa(const Dispositivo& d, const Filtros& f, const std::string& busca, bool conflito,
           const std::vector<grupos::Grupo>& grupos) {
  const auto tipo = texto(d, "tipo");
  if (f.tipo != TODOS && tipo != f.tipo) return false;
  if (f.rede != TODAS_REDES && dispositivo::rede_do(d) != f.rede) return false;
  const auto gid = texto(d, "grupo");
  if (f.grupo == SEM_GRUPO) {
    if (!gid.empty()) return false;
  } else if (f.grupo != TODOS_GRUPOS && grupos::nome_de(grupos, gid) != f.grupo) {
    return false;
  }
  if (f.so_cftv && !classifier::eh_cftv(tipo)) return false;
  if (f.so_novos && !flag(d, "novo")) return false;
  if (f.so_conflitos && !conflito) return false;
  if (!busca.empty() && detalhe::texto_busca(d).find(busca) == std::string::npos) return false;
  return true;
}

}  // namespace

namespace detalhe {

std::string normalizar_busca(std::string_view texto) {
  auto s = texto_util::aparar(texto_util::minusculas_utf8(texto));
  std::string r;
  r.reserve(s.size());
  for (char c : s)
    if (c != ':' && c != '-' && c != '.' && c != ' ') r.push_back(c);
  return r;
}

std::string texto_busca(const Dispositivo& d) {
  std::vector<std::string> partes = {texto(d, "ip"),     mac_utils::limpar(texto(d, "mac")),
                                     texto(d, "fabricante"), texto(d, "tipo"),
                                     texto(d, "modelo"), texto(d, "nome"),
                                     texto(d, "apelido"), texto(d, "local")};
  return normalizar_busca(texto_util::juntar(partes, " "));
}

std::string etiqueta(const Dispositivo& d, bool conflito, std::size_t posicao) {
  if (flag(d, "offline")) return "offline";
  if (flag(d, "novo")) return "novo";
  if (flag(d, "dhcp_suspeito")) return "dhcp";
  if (conflito) return "conflito";
  if (classifier::eh_cftv(texto(d, "tipo"))) return "cftv";
  if (posicao % 2 == 0) return "alt";
  return {};
}

}  // namespace detalhe

std::string mac_dois_pontos(std::string_view mac) {
  auto f = mac_utils::formatos(mac);
  return f.is_object() && f.contains("colon") ? texto(f, "colon") : std::string();
}

std::string rotulo_grupo(const Dispositivo& d, const std::vector<grupos::Grupo>& grupos) {
  const auto gid = texto(d, "grupo");
  if (gid.empty()) return {};
  const auto* g = grupos::por_id(grupos, gid);
  if (!g) return {};
  const auto chave = grupos::chave_disp(d);
  const bool gravador = !chave.empty() && texto(*g, "gravador") == chave;
  return (gravador ? "🎥 " : "📷 ") + texto(*g, "nome");
}

Resultado montar(const std::vector<Dispositivo>& dispositivos, const std::vector<Conflito>& conflitos,
                 const std::vector<grupos::Grupo>& grupos, const Filtros& filtros, std::size_t nomes_salvos) {
  const EmConflito conflito_de(conflitos);
  const auto busca = detalhe::normalizar_busca(filtros.texto);
  Resultado r;
  std::size_t seguranca = 0, novos = 0, offline = 0;
  for (std::size_t i = 0; i < dispositivos.size(); ++i) {
    const auto& d = dispositivos[i];
    if (!d.is_object()) continue;
    if (flag(d, "novo")) ++novos;
    if (flag(d, "offline")) ++offline;
    const bool conflito = conflito_de.de(d);
    if (!passa(d, filtros, busca, conflito, grupos)) continue;
    r.linhas.push_back(linha_de(d, grupos, detalhe::etiqueta(d, conflito, i), i));
    if (classifier::eh_cftv(texto(d, "tipo"))) ++seguranca;
  }
  r.resumo = "Exibindo " + std::to_string(r.linhas.size()) + " de " + std::to_string(dispositivos.size()) + " | " +
             std::to_string(seguranca) + " de segurança | ";
  if (novos) r.resumo += "🆕 " + std::to_string(novos) + " novo(s) | ";
  if (offline) r.resumo += "⚠ " + std::to_string(offline) + " offline | ";
  r.resumo += std::to_string(conflitos.size()) + " conflito(s) | " + std::to_string(nomes_salvos) + " nomes salvos";
  return r;
}

std::vector<std::string> redes_do_filtro(const std::vector<Dispositivo>& dispositivos) {
  std::vector<std::string> redes;
  for (const auto& d : dispositivos) {
    if (texto(d, "ip").empty()) continue;
    auto rede = dispositivo::rede_do(d);
    if (std::find(redes.begin(), redes.end(), rede) == redes.end()) redes.push_back(rede);
  }
  auto numeros = [](const std::string& rede) {
    std::vector<long long> n;
    for (const auto& parte : texto_util::dividir(texto_util::substituir_todos(rede, "/24", ""), '.')) {
      if (!parte.empty() && parte.size() < 18 && std::all_of(parte.begin(), parte.end(), [](char c) {
            return c >= '0' && c <= '9';
          }))
        n.push_back(std::stoll(parte));
    }
    if (n.empty()) n.push_back(0);
    return n;
  };
  std::stable_sort(redes.begin(), redes.end(),
                   [&](const std::string& a, const std::string& b) { return numeros(a) < numeros(b); });
  return redes;
}

std::vector<std::string> grupos_do_filtro(const std::vector<Dispositivo>& dispositivos,
                                          const std::vector<grupos::Grupo>& grupos) {
  std::vector<std::string> r;
  for (const auto& g : grupos)
    if (auto nome = texto(g, "nome"); !nome.empty()) r.push_back(nome);
  if (std::any_of(dispositivos.begin(), dispositivos.end(),
                  [](const Dispositivo& d) { return texto(d, "grupo").empty(); }))
    r.emplace_back(SEM_GRUPO);
  return r;
}

std::vector<std::string> tipos_do_filtro(const std::vector<Dispositivo>& dispositivos) {
  std::set<std::string> tipos;
  for (const auto& d : dispositivos)
    if (auto t = texto(d, "tipo"); !t.empty()) tipos.insert(t);
  std::vector<std::string> r = {std::string(TODOS)};
  r.insert(r.end(), tipos.begin(), tipos.end());
  return r;
}

std::string texto_saude(const Dispositivo& d) {
  static const std::pair<std::string_view, std::string_view> CURTOS[] = {
      {"sem_video", "sem vídeo"},           {"senha_recusada", "senha recusada"},
      {"rtsp_fechado", "RTSP fechado"},     {"relogio", "relógio"},
      {"camera_sem_gravacao", "sem gravação"}, {"camera_dois_gravadores", "gravada 2×"},
      {"titulo_diferente", "título do canal"}, {"camera_mudou", "câmera mudou"},
      {"canal_sem_resposta", "canal sem câmera"}, {"canal_outro_equipamento", "canal trocado"},
      {"canal_desconectado", "canal desconectado"}, {"canal_sem_conexao", "canal sem conexão"},
      {"canal_sem_video", "canal sem vídeo"}, {"gravador_nao_lido", "não conferido"},
      {"video_nao_conferido", "vídeo não conferido"}, {"canais_sem_conferir", "canais sem conferir"}};
  auto it = d.find("saude");
  if (it == d.end() || !it->is_object()) return {};
  std::vector<const Json*> altos, medios;
  if (auto a = it->find("achados"); a != it->end() && a->is_array())
    for (const auto& x : *a) (texto(x, "gravidade") == "alta" ? altos : medios).push_back(&x);
  if (altos.empty() && medios.empty()) return "🟢 OK";
  const Json& primeiro = altos.empty() ? *medios.front() : *altos.front();
  std::string curto = texto(primeiro, "tipo");
  for (const auto& [tipo, rotulo] : CURTOS)
    if (tipo == curto) curto = std::string(rotulo);
  std::string r = std::string(altos.empty() ? "🟡 " : "🔴 ") + curto;
  const auto resto = altos.size() + medios.size() - 1;
  if (resto) r += " +" + std::to_string(resto);
  return r;
}

grupos::Grupo* grupo_por_nome(std::vector<grupos::Grupo>& grupos, std::string_view nome) {
  const auto alvo = texto_util::minusculas_utf8(texto_util::aparar(nome));
  for (auto& g : grupos)
    if (texto_util::minusculas_utf8(texto_util::aparar(texto(g, "nome"))) == alvo) return &g;
  return nullptr;
}

}  // namespace oskel::gui::linhas
