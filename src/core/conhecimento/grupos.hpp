#pragma once
// Recorder groups: the cameras of a site under the DVR/NVR that records them. Pure logic
// over the caller's lists (changed in place); nothing here saves anything.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/dispositivo.hpp"

namespace oskel::grupos {

// {"id": "g1", "nome": "...", "gravador": device key or ""}
using Grupo = Json;

inline constexpr std::string_view SEM_GRUPO = "Sem grupo";

// The MAC without ":" and "-" in upper case, else the address, else empty text.
std::string chave_disp(const Dispositivo& d);

// Appends a group with the smallest free id; the recorder, when given, joins it.
Grupo criar(std::vector<Grupo>& grupos, std::string_view nome, Dispositivo* gravador_disp = nullptr);
Grupo* por_id(std::vector<Grupo>& grupos, std::string_view gid);
const Grupo* por_id(const std::vector<Grupo>& grupos, std::string_view gid);
std::string nome_de(const std::vector<Grupo>& grupos, std::string_view gid);
// The device becomes the group's recorder and a member; an earlier recorder stays a member.
void definir_gravador(std::vector<Grupo>& grupos, std::string_view gid, Dispositivo& disp);
void atribuir(Dispositivo& disp, std::string_view gid);
// Out of its group; the group loses its recorder when this device was it.
void remover_do_grupo(std::vector<Grupo>& grupos, Dispositivo& disp);
// Clears `grupo` fields naming no group and recorder keys matching no device.
void limpar_orfaos(std::vector<Grupo>& grupos, std::vector<Dispositivo>& dispositivos);

struct Bloco {
  std::string id;  // empty for the "Sem grupo" block
  std::string nome;
  std::optional<Dispositivo> gravador;
  std::vector<Dispositivo> cameras;  // members other than the recorder, in list order
  int total = 0;                     // members, the recorder included when it is one
};

// One block per group in creation order, then "Sem grupo" when any device is loose.
// Clears dangling references first, so it changes the caller's lists.
std::vector<Bloco> organizar(std::vector<Grupo>& grupos, std::vector<Dispositivo>& dispositivos);

}  // namespace oskel::grupos
