#pragma once
// Known product lines of security equipment: from any text a device gives about itself
// (banners, titles, realms, ONVIF hardware, UPnP description, model pages, host names)
// find a model code and the exact device type of its line. Pure; safe from any thread.
#include <array>
#include <string>
#include <string_view>

namespace oskel::models_db {

inline constexpr std::string_view T_CAMERA = "Câmera IP";
inline constexpr std::string_view T_DVR = "DVR";
inline constexpr std::string_view T_NVR = "NVR";
inline constexpr std::string_view T_FACIAL = "Terminal Facial";
inline constexpr std::string_view T_ACESSO = "Controle de acesso";
inline constexpr std::string_view T_PONTO = "Relógio de ponto";
inline constexpr std::string_view T_ALARME = "Central de alarme";
inline constexpr std::string_view T_INTERFONE = "Interfone / Porteiro IP";

struct Regra {
  std::string_view padrao;
  std::string_view tipo;
  std::string_view descricao;
};

// The four lists, concatenated in this order into TODAS_REGRAS (matching order).
extern const std::array<Regra, 28> INTELBRAS;
extern const std::array<Regra, 15> HIKVISION;
extern const std::array<Regra, 14> DAHUA;
extern const std::array<Regra, 16> OUTRAS;
extern const std::array<Regra, 73> TODAS_REGRAS;

inline constexpr std::array<std::string_view, 11> PALAVRAS_FACIAL = {"facial",
                                                                     "face recognition",
                                                                     "reconhecimento facial",
                                                                     "face terminal",
                                                                     "faceid",
                                                                     "face id",
                                                                     "biometric face",
                                                                     "terminal facial",
                                                                     "face access",
                                                                     "reconhecimento de face",
                                                                     "face detect terminal"};
inline constexpr std::array<std::string_view, 6> PALAVRAS_PONTO = {
    "relogio de ponto", "relógio de ponto", "time attendance", "registrador eletronico de ponto", "rep ",
    "controle de ponto"};
inline constexpr std::array<std::string_view, 11> PALAVRAS_ACESSO = {
    "access control",   "controle de acesso", "catraca",   "turnstile", "door controller", "controladora de acesso",
    "leitor de cartao", "card reader",        "biometria", "biometric", "fingerprint"};

struct Modelo {
  std::string modelo;
  std::string tipo;
  std::string descricao;
  bool vazio() const { return modelo.empty(); }
};

struct TipoPorPalavra {
  std::string tipo;
  std::string palavra;
};

// The first rule in table order that matches anywhere in the text; the model is the matched
// text with white space collapsed and in upper case. Empty values when none matches.
Modelo identificar_modelo(std::string_view texto);

// The first keyword (facial, then time clock, then access control) found as a plain
// substring of the lower-cased text, with that list's type. Empty values when none.
TipoPorPalavra tipo_por_palavras(std::string_view texto);

}  // namespace oskel::models_db
