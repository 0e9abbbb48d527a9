/*
 * Turns free text, such as a banner or a page title, into a device type, either by model patterns
 * or by keywords. The four rule lists are joined into one table, whose patterns are compiled on
 * first use and tried in table order, so position is precedence both inside a list and between
 * lists. A model match yields the matched text, normalised, with its rule's type and description.
 * The keyword search is independent of the table and yields a type with the word that gave it.
 * Both return an empty result when nothing matches.
 */
#include "core/identificacao/models_db.hpp"

#include <algorithm>
#include <vector>

#include "core/base/regex.hpp"
#include "core/base/texto.hpp"

namespace oskel::models_db {

// Narrower rules must stay above wider ones. "SS 3430 MF W" fits both the "MF W" rule (facial) and
// the later 30xx-34xx rule (access), and is facial only because the former comes first.
const std::array<Regra, 28> INTELBRAS = {{
    {R"(\bSS\s?[357]5[0-9]{2}\b)", T_FACIAL, "Intelbras SS - Facial"},
    {R"(\bSS\s?1[0-9]{3}\s?MF\b)", T_FACIAL, "Intelbras SS MF - Facial"},
    {R"(\bFACE\s?\w*\b)", T_FACIAL, "Intelbras Face"},
    {R"(\bSS\s?\d{3,4}\s?MF\s?W\b)", T_FACIAL, "Intelbras SS MF W - Facial"},
    {R"(\biDFace\b)", T_FACIAL, "Control iD iDFace"},
    {R"(\biDFlex\b)", T_FACIAL, "Control iD iDFlex"},
    {R"(\bSS\s?3[0-4][0-9]{2}\b)", T_ACESSO, "Intelbras SS - Acesso"},
    {R"(\bSS\s?4[0-9]{2}\b)", T_ACESSO, "Intelbras SS 4xx"},
    {R"(\bSA\s?\d{3}\b)", T_ACESSO, "Intelbras SA"},
    {R"(\biDAccess\b)", T_ACESSO, "Control iD iDAccess"},
    {R"(\biDBlock\b)", T_ACESSO, "Control iD iDBlock"},
    {R"(\biDClass\b)", T_PONTO, "Control iD iDClass"},
    {R"(\bREP\s?\d*\b)", T_PONTO, "Relógio de ponto REP"},
    {R"(\bInner\s?Rep\b)", T_PONTO, "Intelbras Inner Rep"},
    {R"(\bVIP\s?\d{4}[A-Z\s]*\b)", T_CAMERA, "Intelbras VIP"},
    {R"(\bVHD\s?\d{4}[A-Z\s]*\b)", T_CAMERA, "Intelbras VHD"},
    {R"(\bIM\s?[357]\b)", T_CAMERA, "Intelbras IM (Mibo)"},
    {R"(\biM[357]\b)", T_CAMERA, "Intelbras iM"},
    {R"(\bS[34]0[0-9]{2}\b)", T_CAMERA, "Intelbras S série"},
    {R"(\bMibo\b)", T_CAMERA, "Intelbras Mibo"},
    {R"(\bMHDX\s?\d{4}\b)", T_DVR, "Intelbras MHDX"},
    {R"(\biMHDX\s?\d{4}\b)", T_DVR, "Intelbras iMHDX"},
    {R"(\bHDCVI\b)", T_DVR, "Intelbras HDCVI"},
    {R"(\bNVD\s?\d{4}[A-Z\s]*\b)", T_NVR, "Intelbras NVD"},
    {R"(\bNVR\s?\d{4}\b)", T_NVR, "Intelbras NVR"},
    {R"(\bAMT\s?\d{4}\b)", T_ALARME, "Intelbras AMT"},
    {R"(\bXPE\s?\d{4}\b)", T_INTERFONE, "Intelbras XPE"},
    {R"(\bTVIP\s?\d{4}\b)", T_INTERFONE, "Intelbras TVIP"},
}};

// "DS-7208HGHI" matches the 72xx rule and is a DVR. In "iDS-7208HQHI" there is no word boundary
// between "i" and "D", so the "DS-" rules miss it and the last rule makes it an NVR.
const std::array<Regra, 15> HIKVISION = {{
    {R"(\bDS-K1T\d{3}\w*\b)", T_FACIAL, "Hikvision DS-K1T - Facial"},
    {R"(\bDS-K1A\d{3}\w*\b)", T_ACESSO, "Hikvision DS-K1A - Acesso"},
    {R"(\bDS-K2\w+\b)", T_ACESSO, "Hikvision DS-K2 - Controladora"},
    {R"(\bDS-KV\d{4}\w*\b)", T_INTERFONE, "Hikvision DS-KV - Interfone"},
    {R"(\bDS-KH\d{4}\w*\b)", T_INTERFONE, "Hikvision DS-KH - Monitor"},
    {R"(\bDS-2CD[\w\-]+\b)", T_CAMERA, "Hikvision DS-2CD - Câmera IP"},
    {R"(\bDS-2DE[\w\-]+\b)", T_CAMERA, "Hikvision DS-2DE - Speed Dome"},
    {R"(\bDS-2TD[\w\-]+\b)", T_CAMERA, "Hikvision DS-2TD - Térmica"},
    {R"(\bDS-2CE[\w\-]+\b)", T_CAMERA, "Hikvision DS-2CE - Analógica"},
    {R"(\bDS-76\d{2}\w*\b)", T_NVR, "Hikvision DS-76xx - NVR"},
    {R"(\bDS-77\d{2}\w*\b)", T_NVR, "Hikvision DS-77xx - NVR"},
    {R"(\bDS-96\d{2}\w*\b)", T_NVR, "Hikvision DS-96xx - NVR"},
    {R"(\bDS-72\d{2}\w*\b)", T_DVR, "Hikvision DS-72xx - DVR"},
    {R"(\bDS-73\d{2}\w*\b)", T_DVR, "Hikvision DS-73xx - DVR"},
    {R"(\biDS-\w+\b)", T_NVR, "Hikvision iDS - AcuSense"},
}};

// The Intelbras NVR rule is tried earlier but wants a word boundary after four digits: "NVR4104HS"
// fails there and is matched here, while a bare "NVR4104" is already taken by Intelbras.
const std::array<Regra, 14> DAHUA = {{
    {R"(\bASI\d{4}\w*\b)", T_FACIAL, "Dahua ASI - Facial"},
    {R"(\bASI7\d{3}\w*\b)", T_FACIAL, "Dahua ASI7 - Facial"},
    {R"(\bASC\d{4}\w*\b)", T_ACESSO, "Dahua ASC - Controladora"},
    {R"(\bVTO\d{4}\w*\b)", T_INTERFONE, "Dahua VTO - Porteiro"},
    {R"(\bVTH\d{4}\w*\b)", T_INTERFONE, "Dahua VTH - Monitor"},
    {R"(\bIPC-[\w\-]+\b)", T_CAMERA, "Dahua IPC - Câmera IP"},
    {R"(\bSD\d[A-Z]\w+\b)", T_CAMERA, "Dahua SD - Speed Dome"},
    {R"(\bTPC-[\w\-]+\b)", T_CAMERA, "Dahua TPC - Térmica"},
    {R"(\bHAC-[\w\-]+\b)", T_CAMERA, "Dahua HAC - HDCVI"},
    {R"(\bNVR\d{3,4}\w*\b)", T_NVR, "Dahua NVR"},
    {R"(\bDHI-NVR\w*\b)", T_NVR, "Dahua DHI-NVR"},
    {R"(\bXVR\d{3,4}\w*\b)", T_DVR, "Dahua XVR"},
    {R"(\bDHI-XVR\w*\b)", T_DVR, "Dahua DHI-XVR"},
    {R"(\bHCVR\w+\b)", T_DVR, "Dahua HCVR"},
}};

// "IPC3614" reaches this list because the Dahua rule requires a hyphen after "IPC". The bare XVR
// and HVR rules come last, as a fallback for text that names the kind of recorder without a model
// number.
const std::array<Regra, 16> OUTRAS = {{
    {R"(\bSpeedFace[\w\-]*\b)", T_FACIAL, "ZKTeco SpeedFace - Facial"},
    {R"(\bProFace[\w\-]*\b)", T_FACIAL, "ZKTeco ProFace - Facial"},
    {R"(\buFace[\w\-]*\b)", T_FACIAL, "ZKTeco uFace - Facial"},
    {R"(\bMultiBio\w*\b)", T_FACIAL, "ZKTeco MultiBio - Facial"},
    {R"(\biFace[\w\-]*\b)", T_FACIAL, "ZKTeco iFace - Facial"},
    {R"(\bF18\b|\bF22\b)", T_ACESSO, "ZKTeco - Acesso"},
    {R"(\biClock\w*\b)", T_PONTO, "ZKTeco iClock - Ponto"},
    {R"(\bPrimme\w*\b)", T_PONTO, "Henry Primme"},
    {R"(\bHexa\w*\b)", T_ACESSO, "Henry Hexa"},
    {R"(\bInner\s?Access\b)", T_ACESSO, "Topdata Inner"},
    {R"(\bIPC\d{3,4}\w*\b)", T_CAMERA, "Uniview IPC"},
    {R"(\bNVR\d{3}-\w+\b)", T_NVR, "Uniview NVR"},
    {R"(\bAXIS\s?[PMQF]\d{4}\w*\b)", T_CAMERA, "Axis - Câmera"},
    {R"(\bAXIS\s?A\d{4}\w*\b)", T_ACESSO, "Axis A - Controle de acesso"},
    {R"(\bXVR\b)", T_DVR, "Gravador XVR"},
    {R"(\bHVR\b)", T_DVR, "Gravador HVR"},
}};

namespace {

// The result's size is the sum of the list sizes, and the comma fold copies the lists from left to
// right, so argument order becomes precedence.
template <std::size_t... N>
constexpr std::array<Regra, (N + ...)> concatenar(const std::array<Regra, N>&... listas) {
  std::array<Regra, (N + ...)> r{};
  std::size_t i = 0;
  ((std::copy(listas.begin(), listas.end(), r.begin() + static_cast<std::ptrdiff_t>(i)), i += N), ...);
  return r;
}

// Compiled once, on first use; immutable afterwards, so threads share it freely.
const std::vector<regex::Padrao>& compiladas() {
  // The language guarantees that a local static is initialised once, even with concurrent first
  // calls. Entry i is compiled from TODAS_REGRAS[i]; `identificar_modelo` relies on the two
  // sharing indexes.
  static const std::vector<regex::Padrao> tabela = [] {
    std::vector<regex::Padrao> v;
    v.reserve(TODAS_REGRAS.size());
    for (const auto& r : TODAS_REGRAS) v.emplace_back(r.padrao);
    return v;
  }();
  return tabela;
}

const regex::Padrao& espacos() {
  static const regex::Padrao p(R"(\s+)");
  return p;
}

}  // namespace

// 28 + 15 + 14 + 16 = 73: adding a rule means changing its list's size and this one, or it does
// not compile. Keep this below the four lists, since objects in a file are initialised in order of
// definition.
const std::array<Regra, 73> TODAS_REGRAS = concatenar(INTELBRAS, HIKVISION, DAHUA, OUTRAS);

Modelo identificar_modelo(std::string_view texto) {
  if (texto.empty()) return {};
  const auto& tabela = compiladas();
  for (std::size_t i = 0; i < tabela.size(); ++i) {
    // Searches anywhere in the text, and rule order beats position: "NVR 4104 VIP 1230" gives the
    // VIP camera, whose rule comes earlier in the table.
    auto m = tabela[i].buscar(texto);
    if (!m) continue;
    // Patterns ending in `[A-Z\s]*` can take in trailing blanks: in "VIP 1230 B G4" the match
    // stops before "G4" and includes the space, which the trimming removes.
    std::string modelo = texto_util::aparar(espacos().substituir(m->grupos[0], " "));
    return {texto_util::maiusculas_utf8(modelo), std::string(TODAS_REGRAS[i].tipo),
            std::string(TODAS_REGRAS[i].descricao)};
  }
  return {};
}

// Words are found as plain substrings, even inside longer words, and the first listed word found
// is the one returned.
TipoPorPalavra tipo_por_palavras(std::string_view texto) {
  if (texto.empty()) return {};
  // Only the text is lowercased, so the words in the lists must already be lowercase to be found.
  const std::string baixo = texto_util::minusculas_utf8(texto);
  auto procurar = [&](const auto& lista, std::string_view tipo) -> TipoPorPalavra {
    for (auto palavra : lista)
      if (baixo.find(palavra) != std::string::npos) return {std::string(tipo), std::string(palavra)};
    return {};
  };
  // All three lists are searched before the loop picks the first hit, so a text with both a facial
  // and an access word is facial.
  for (auto r :
       {procurar(PALAVRAS_FACIAL, T_FACIAL), procurar(PALAVRAS_PONTO, T_PONTO), procurar(PALAVRAS_ACESSO, T_ACESSO)})
    if (!r.tipo.empty()) return r;
  return {};
}

}  // namespace oskel::models_db
