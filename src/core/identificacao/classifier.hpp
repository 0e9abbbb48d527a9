#pragma once
// What kind of equipment a host is: one of 25 device types, with a confidence and the
// reasons behind it, scored from independent signals of one device record. The type
// texts defined here are the ones every other module stores, shows and compares.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::classifier {

inline constexpr std::string_view CAMERA = "Câmera IP";
inline constexpr std::string_view DVR = "DVR";
inline constexpr std::string_view NVR = "NVR";
inline constexpr std::string_view GRAVADOR = "Gravador (DVR/NVR)";
inline constexpr std::string_view ROTEADOR = "Roteador";
inline constexpr std::string_view SWITCH = "Switch gerenciável";
inline constexpr std::string_view AP = "Access Point";
inline constexpr std::string_view IMPRESSORA = "Impressora";
inline constexpr std::string_view PC_WIN = "Computador Windows";
inline constexpr std::string_view PC_LINUX = "Computador Linux/Unix";
inline constexpr std::string_view APPLE = "Mac / Apple";
inline constexpr std::string_view MOBILE = "Celular / Tablet";
inline constexpr std::string_view NAS = "Servidor / NAS";
inline constexpr std::string_view TV = "TV / Media player";
inline constexpr std::string_view VOIP = "Telefone VoIP";
inline constexpr std::string_view AUTOMACAO = "Automação / CLP";
inline constexpr std::string_view IOT = "Dispositivo IoT";
inline constexpr std::string_view VM = "Máquina virtual";
inline constexpr std::string_view FACIAL = "Terminal Facial";
inline constexpr std::string_view ACESSO = "Controle de acesso";
inline constexpr std::string_view PONTO = "Relógio de ponto";
inline constexpr std::string_view ALARME = "Central de alarme";
inline constexpr std::string_view INTERFONE = "Interfone / Porteiro IP";
inline constexpr std::string_view NOBREAK = "Nobreak / Energia";
inline constexpr std::string_view DESCONHECIDO = "Não identificado";

// The security-equipment types.
inline constexpr std::array<std::string_view, 9> TIPOS_CFTV = {CAMERA, DVR,   NVR,    GRAVADOR, FACIAL,
                                                               ACESSO, PONTO, ALARME, INTERFONE};

// Every type, in the order type menus offer them.
inline constexpr std::array<std::string_view, 25> TIPOS_DISPONIVEIS = {
    CAMERA,     DVR,    NVR,  GRAVADOR,  FACIAL,   ACESSO,  PONTO,       ALARME, INTERFONE,
    ROTEADOR,   SWITCH, AP,   PC_WIN,    PC_LINUX, APPLE,   MOBILE,      NAS,    VM,
    IMPRESSORA, TV,     VOIP, AUTOMACAO, IOT,      NOBREAK, DESCONHECIDO};

struct Classificacao {
  std::string tipo;
  int confianca = 0;
  std::vector<std::string> motivos;
};

// Pure: reads the record, never changes it.
Classificacao classificar(const Dispositivo& d);

bool eh_cftv(std::string_view tipo);
// True when any reason contains the text, ignoring case.
bool motivos_tem(const std::vector<std::string>& motivos, std::string_view texto);
// The standard types followed by the technician's own, without blanks or repeats.
std::vector<std::string> tipos_para_menu(const std::vector<std::string>& extras);

namespace detalhe {
// Scores in the order each type got its first points (the tie-break of equal scores).
struct Pontuacao {
  std::vector<std::pair<std::string, int>> pontos;
  std::vector<std::string> motivos;
};
Pontuacao pontuar(const Dispositivo& d);
Classificacao decidir(Pontuacao p);
// Rounds half to the even neighbour, as the confidence formula requires.
long arredondar_par(double x);
}  // namespace detalhe

}  // namespace oskel::classifier
