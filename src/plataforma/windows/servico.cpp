// Starting the agent by itself on Windows: the Task Scheduler task (SYSTEM, 30 s after boot,
// restarted a minute after each failure) through schtasks, or without rights a batch file
// in the user's Startup folder. And this computer's name.
#include "plataforma/windows/interno.hpp"

#include <stdexcept>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

using namespace windows;
using namespace std::chrono_literals;

namespace {

ResultadoProcesso schtasks(std::vector<std::string> args) {
  args.insert(args.begin(), "schtasks");
  return executar(args, 60s);
}

std::string aparado(const std::string& s) {
  auto inicio = s.find_first_not_of(" \t\r\n");
  if (inicio == std::string::npos) return {};
  return s.substr(inicio, s.find_last_not_of(" \t\r\n") - inicio + 1);
}

// The command's error output, else its output, else a plain text.
std::string mensagem(const ResultadoProcesso& r) {
  auto m = aparado(r.erros);
  if (m.empty()) m = aparado(r.saida);
  return m.empty() ? "schtasks falhou" : m;
}

const std::string& nome() {
  static const std::string n(NOME_TAREFA);
  return n;
}

}  // namespace

std::string nome_do_computador() {
  wchar_t buf[256];
  DWORD n = 256;
  if (!::GetComputerNameExW(ComputerNameDnsHostname, buf, &n)) return {};
  return estreito(std::wstring_view(buf, n));
}

Servico servico_do_sistema() { return {nome(), {}}; }

bool servico_instalado() {
  auto r = schtasks({"/Query", "/TN", nome()});
  return r.iniciou && !r.expirou && r.codigo == 0;
}

std::string instalar_servico(const Comando& comando) {
  std::error_code ec;
  auto xml = std::filesystem::temp_directory_path(ec) / caminho_utf8("oskel-tarefa-" + std::to_string(id_processo()) +
                                                                     "-" + std::to_string(::GetTickCount64()) + ".xml");
  {
    std::FILE* f = abrir_arquivo(xml, "wb");
    if (!f) throw std::runtime_error("não foi possível criar o arquivo temporário da tarefa");
    auto conteudo = utf16_com_bom(xml_tarefa(comando));
    bool ok = std::fwrite(conteudo.data(), 1, conteudo.size(), f) == conteudo.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
      std::filesystem::remove(xml, ec);
      throw std::runtime_error("não foi possível gravar o arquivo temporário da tarefa");
    }
  }
  auto r = schtasks({"/Create", "/TN", nome(), "/XML", texto_utf8(xml), "/F"});
  std::filesystem::remove(xml, ec);
  if (!r.iniciou || r.expirou || r.codigo != 0) throw std::runtime_error(mensagem(r));
  return nome();
}

bool remover_servico() {
  if (!servico_instalado()) return true;
  schtasks({"/End", "/TN", nome()});  // stops a running agent; its outcome does not matter
  auto r = schtasks({"/Delete", "/TN", nome(), "/F"});
  return r.iniciou && !r.expirou && r.codigo == 0;
}

bool iniciar_servico(std::string* erro) {
  auto r = schtasks({"/Run", "/TN", nome()});
  if (r.iniciou && !r.expirou && r.codigo == 0) return true;
  if (erro) *erro = mensagem(r);
  return false;
}

std::filesystem::path caminho_inicio_sessao() {
  auto appdata = ambiente("APPDATA");
  std::filesystem::path base = appdata && !appdata->empty() ? caminho_utf8(*appdata) : pasta_pessoal();
  return base / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup" / caminho_utf8(NOME_BAT);
}

std::string texto_inicio_sessao(const Comando& comando) { return texto_bat(comando); }

}  // namespace oskel::plataforma
