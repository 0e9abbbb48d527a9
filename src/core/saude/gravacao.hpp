#pragma once
// Which recorder records which camera: the IP channels a recorder is configured with (the
// Intelbras/Dahua remote-device configuration and camera list, Hikvision's ISAPI input-proxy
// channels and their status), read as pure functions, and crossed with what the scan found
// on the network: channels pointing where nothing answers or where another device now sits,
// a camera that moved, cameras no recorder records or two recorders record, channel titles
// that differ from the cameras' names in the project.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::gravacao {

// Channels a recorder may report, at most.
inline constexpr std::size_t CANAIS_MAXIMOS = 256;

struct Canal {
  int canal = 0;       // 1-based
  std::string titulo;  // the channel's title on the recorder
  std::string ip;      // the camera's address as configured (dotted IPv4, else empty)
  int porta = 0;
  std::string protocolo;  // as the recorder names it ("Dahua3", "Private", "Onvif", "HIKVISION")
  std::string mac;        // 12 hex digits, when the recorder keeps it
  std::string serial;
  std::string modelo;
  std::optional<bool> conectado;  // the recorder's own connection state, when it says it
  std::string estado;             // its state word as sent
};

// Intelbras/Dahua: the remote-device configuration (configManager getConfig RemoteDevice),
// the camera list (LogicDeviceManager getCameraAll), the camera states (getCameraState) and
// the channel titles, each as the key=value map of the recorder client (any may be empty).
// Disabled channels are left out. Passwords in the answers are never read.
std::vector<Canal> ler_dahua(const std::map<std::string, std::string>& remotos,
                             const std::map<std::string, std::string>& cameras,
                             const std::map<std::string, std::string>& estados,
                             const std::map<std::string, std::string>& titulos);
// Hikvision: /ISAPI/ContentMgmt/InputProxy/channels and .../channels/status (may be empty).
std::vector<Canal> ler_isapi(std::string_view canais, std::string_view estados);

// What was read of one recorder.
struct Gravador {
  std::size_t indice = 0;  // in the device list
  std::string nome;        // as findings name it
  std::string familia;     // "intelbras" or "hikvision"
  // "ok", or why it was not read: "senha recusada", "sem senha cadastrada", "sem resposta",
  // "sem suporte" (the model does not say its channels).
  std::string leitura;
  std::vector<Canal> canais;
};

struct Achado {
  std::string tipo;        // a fixed key: "canal_sem_resposta", "camera_mudou", ...
  std::string gravidade;   // "alta" or "media"
  std::string texto;       // the sentence for the technician
  std::size_t indice = 0;  // the device it belongs to, in the list
  std::string gravador;    // the recorder's name, when about a channel
  int canal = 0;
  std::string titulo;
  std::string ip;  // the address the finding is about
};

struct Cruzamento {
  std::vector<Achado> achados;
  // Per device index: {gravador, ip, canal, titulo} for every channel that records it.
  std::map<std::size_t, std::vector<Json>> gravado_por;
};

// The name a finding gives a device: its name in the project, else its announced name,
// else its type, with the address ("Câmera Portaria (198.51.100.10)").
std::string nome_do(const Dispositivo& d);
bool eh_camera(const Dispositivo& d);
bool eh_gravador(const Dispositivo& d);

// `no_alvo`: whether the scan looked at an address (only there does "nothing answers" mean
// anything). Devices marked offline are not on the network.
Cruzamento cruzar(const std::vector<Gravador>& gravadores, const std::vector<Dispositivo>& dispositivos,
                  const std::function<bool(std::string_view ip)>& no_alvo);

namespace detalhe {
// Names compared as a technician reads them: case, accents and blanks aside.
bool mesmo_nome(std::string_view a, std::string_view b);
// The maker family a channel's protocol or model points to ("intelbras", "hikvision", or empty).
std::string familia_do_canal(const Canal& c);
}  // namespace detalhe

}  // namespace oskel::gravacao
