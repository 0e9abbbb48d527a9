#include "core/base/json_util.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

#include "plataforma/plataforma.hpp"

namespace oskel {

namespace {

const Json* campo_de(const Json& obj, std::string_view campo) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(campo);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

}  // namespace

std::string texto(const Json& obj, std::string_view campo) {
  const Json* v = campo_de(obj, campo);
  if (v && v->is_string()) return v->get<std::string>();
  return {};
}

bool flag(const Json& obj, std::string_view campo) {
  const Json* v = campo_de(obj, campo);
  return v && v->is_boolean() && v->get<bool>();
}

std::optional<std::int64_t> inteiro(const Json& obj, std::string_view campo) {
  const Json* v = campo_de(obj, campo);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) return static_cast<std::int64_t>(v->get<std::uint64_t>());
  if (v->is_number_float()) {
    double d = v->get<double>();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<double> numero(const Json& obj, std::string_view campo) {
  const Json* v = campo_de(obj, campo);
  if (v && v->is_number()) return v->get<double>();
  return std::nullopt;
}

std::vector<std::string> lista_texto(const Json& obj, std::string_view campo) {
  std::vector<std::string> r;
  const Json* v = campo_de(obj, campo);
  if (!v || !v->is_array()) return r;
  for (const auto& e : *v)
    if (e.is_string()) r.push_back(e.get<std::string>());
  return r;
}

std::vector<int> portas(const Json& obj) {
  std::vector<int> r;
  const Json* v = campo_de(obj, "portas");
  if (!v || !v->is_array()) return r;
  for (const auto& e : *v) {
    if (!e.is_number_integer() && !e.is_number_unsigned()) continue;
    auto p = e.get<std::int64_t>();
    if (p >= 1 && p <= 65535) r.push_back(static_cast<int>(p));
  }
  return r;
}

bool ausente(const Json& obj, std::string_view campo) { return campo_de(obj, campo) == nullptr; }

std::string json_para_texto(const Json& valor) { return valor.dump(2, ' ', false, Json::error_handler_t::replace); }

std::optional<std::string> ler_texto(const std::filesystem::path& arquivo) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(ss).str();
}

std::optional<Json> ler_json(const std::filesystem::path& arquivo) {
  auto conteudo = ler_texto(arquivo);
  if (!conteudo) return std::nullopt;
  return ler_json_texto(*conteudo);
}

std::optional<Json> ler_json_texto(std::string_view conteudo) {
  Json j = Json::parse(conteudo, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

bool gravar_texto_atomico(const std::filesystem::path& arquivo, std::string_view conteudo) {
  static std::atomic<unsigned> contador{0};
  std::error_code ec;
  if (arquivo.has_parent_path()) std::filesystem::create_directories(arquivo.parent_path(), ec);
  // Unique per process and call, so two writers never share a temporary file.
  auto tmp = arquivo;
  tmp += ".tmp" + std::to_string(plataforma::id_processo()) + "-" + std::to_string(contador++);
  {
    std::FILE* f = plataforma::abrir_arquivo(tmp, "wb");
    if (!f) return false;
    bool ok = std::fwrite(conteudo.data(), 1, conteudo.size(), f) == conteudo.size();
    ok = (std::fflush(f) == 0) && ok;
    ok = plataforma::gravar_no_disco(f) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
      std::filesystem::remove(tmp, ec);
      return false;
    }
  }
  std::filesystem::rename(tmp, arquivo, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return false;
  }
  return true;
}

std::filesystem::path caminho_utf8(std::string_view texto) { return plataforma::caminho_utf8(texto); }

std::string utf8_caminho(const std::filesystem::path& caminho) { return plataforma::texto_utf8(caminho); }

bool gravar_json(const std::filesystem::path& arquivo, const Json& valor) {
  return gravar_texto_atomico(arquivo, json_para_texto(valor) + "\n");
}

}  // namespace oskel
