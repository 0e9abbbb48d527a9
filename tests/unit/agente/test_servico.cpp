// Starting the agent by itself: the Windows texts byte for byte, the systemd unit and the
// autostart entry installed for real under a folder standing for "/", the single-instance
// lock and the detached start.
#include "core/agente/servico.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "core/base/json_util.hpp"
#include "core/base/paths.hpp"
#include "core/base/texto.hpp"
#include "plataforma/plataforma.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::servico {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using plataforma::Comando;

std::string crlf(std::string s) { return texto_util::substituir_todos(s, "\n", "\r\n"); }

TEST(TextosWindows, TarefaAgendadaByteAByte) {
  Comando c{fs::path("C:\\Program Files\\Oskel & <Cia>\\Oskel-Scanner.exe"), {"--agente", "--nome", "Loja Centro"}};
  EXPECT_EQ(plataforma::xml_tarefa(c), crlf(R"(<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo>
    <Description>Oskel Scanner: monitoramento de câmeras/gravadores e envio ao Oskel Hub.</Description>
  </RegistrationInfo>
  <Triggers>
    <BootTrigger>
      <Enabled>true</Enabled>
      <Delay>PT30S</Delay>
    </BootTrigger>
  </Triggers>
  <Principals>
    <Principal id="Author">
      <UserId>S-1-5-18</UserId>
      <RunLevel>HighestAvailable</RunLevel>
    </Principal>
  </Principals>
  <Settings>
    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>
    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>
    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>
    <AllowHardTerminate>true</AllowHardTerminate>
    <StartWhenAvailable>true</StartWhenAvailable>
    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>
    <IdleSettings>
      <StopOnIdleEnd>false</StopOnIdleEnd>
      <RestartOnIdle>false</RestartOnIdle>
    </IdleSettings>
    <AllowStartOnDemand>true</AllowStartOnDemand>
    <Enabled>true</Enabled>
    <Hidden>false</Hidden>
    <RunOnlyIfIdle>false</RunOnlyIfIdle>
    <WakeToRun>false</WakeToRun>
    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>
    <Priority>7</Priority>
    <RestartOnFailure>
      <Interval>PT1M</Interval>
      <Count>999</Count>
    </RestartOnFailure>
  </Settings>
  <Actions Context="Author">
    <Exec>
      <Command>C:\Program Files\Oskel &amp; &lt;Cia&gt;\Oskel-Scanner.exe</Command>
      <Arguments>--agente --nome "Loja Centro"</Arguments>
    </Exec>
  </Actions>
</Task>
)"));
}

TEST(TextosWindows, Utf16ComBom) {
  EXPECT_EQ(plataforma::utf16_com_bom("aç€😀"), std::string("\xFF\xFE"
                                                           "a\0"
                                                           "\xE7\0"
                                                           "\xAC\x20"
                                                           "\x3D\xD8\x00\xDE",
                                                           12));
  EXPECT_EQ(plataforma::utf16_com_bom("\xFF"
                                      "b"),
            std::string("\xFF\xFE\xFD\xFF"
                        "b\0",
                        6))
      << "byte inválido vira U+FFFD";
  auto xml = plataforma::utf16_com_bom(plataforma::xml_tarefa({"C:\\a.exe", {"--agente"}}));
  EXPECT_EQ(xml.substr(0, 6), std::string("\xFF\xFE<\0?\0", 6));
}

TEST(TextosWindows, ArquivoBatDaInicializacao) {
  EXPECT_EQ(plataforma::texto_bat({"C:\\Program Files\\Oskel 100%\\Oskel-Scanner.exe", {"--agente"}}),
            "@echo off\r\n"
            "rem Inicia o monitoramento do Oskel Scanner em segundo plano.\r\n"
            "start \"\" /min \"C:\\Program Files\\Oskel 100%%\\Oskel-Scanner.exe\" --agente\r\n");
  EXPECT_EQ(plataforma::juntar_argumentos_windows({"--agente", "a b", "c"}), "--agente \"a b\" c");
}

// The agent's own user with CAP_NET_RAW alone, writing nothing but its data folder.
constexpr const char* SERVICO_RESTRITO =
    "Restart=on-failure\n"
    "RestartSec=60\n"
    "Nice=10\n"
    "AmbientCapabilities=CAP_NET_RAW\n"
    "CapabilityBoundingSet=CAP_NET_RAW\n"
    "NoNewPrivileges=yes\n"
    "ProtectSystem=strict\n";
constexpr const char* SERVICO_PROTEGIDO =
    "PrivateTmp=yes\n"
    "PrivateDevices=yes\n"
    "ProtectKernelTunables=yes\n"
    "ProtectKernelModules=yes\n"
    "ProtectKernelLogs=yes\n"
    "ProtectControlGroups=yes\n"
    "ProtectClock=yes\n"
    "ProtectHostname=yes\n"
    "RestrictNamespaces=yes\n"
    "RestrictRealtime=yes\n"
    "LockPersonality=yes\n"
    "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK AF_PACKET\n"
    "UMask=0007\n"
    "CacheDirectory=corvexapro\n"
    "Environment=XDG_CACHE_HOME=/var/cache/corvexapro\n";

TEST(TextosLinux, UnidadeEEntradaDeAutostart) {
  Comando c{"/opt/Oskel Scanner/oskel-scanner", {"--agente", "100%", "$HOME"}, "corvexapro", "/var/lib/CorvexaPro"};
  EXPECT_EQ(plataforma::unidade_systemd(c),
            std::string("[Unit]\n"
                        "Description=Oskel Scanner: monitoramento de câmeras/gravadores e envio ao Oskel Hub.\n"
                        "ConditionFileIsExecutable=/opt/Oskel Scanner/oskel-scanner\n"
                        "Wants=network-online.target\n"
                        "After=network-online.target\n"
                        "StartLimitIntervalSec=0\n"
                        "\n"
                        "[Service]\n"
                        "Type=simple\n"
                        "User=corvexapro\n"
                        "ExecStart=\"/opt/Oskel Scanner/oskel-scanner\" --agente 100%% $$HOME\n") +
                SERVICO_RESTRITO + "ReadWritePaths=/var/lib/CorvexaPro\nProtectHome=yes\n" + SERVICO_PROTEGIDO +
                "\n"
                "[Install]\n"
                "WantedBy=multi-user.target\n");
  // A portable copy in a home folder: its owner runs it, and only that folder is writable.
  auto portatil =
      plataforma::unidade_systemd({"/home/ana/Oskel 100%/oskel-scanner", {"--agente"}, "ana", "/home/ana/Oskel 100%"});
  EXPECT_NE(portatil.find("\nUser=ana\n"), std::string::npos) << portatil;
  EXPECT_NE(portatil.find("\nReadWritePaths=\"/home/ana/Oskel 100%%\"\nProtectHome=read-only\n"), std::string::npos)
      << portatil;
  EXPECT_NE(portatil.find("\nConditionFileIsExecutable=/home/ana/Oskel 100%%/oskel-scanner\n"), std::string::npos)
      << portatil;
  EXPECT_EQ(plataforma::entrada_autostart({"/home/ana/Oskel Scanner/oskel-scanner", {"--agente", "a\"b"}}),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Oskel Scanner (agente)\n"
            "Comment=Inicia o monitoramento do Oskel Scanner em segundo plano.\n"
            "Exec=\"/home/ana/Oskel Scanner/oskel-scanner\" --agente \"a\\\\\"b\"\n"
            "Terminal=false\n"
            "NoDisplay=true\n"
            "X-GNOME-Autostart-enabled=true\n");
}

// systemd's own checker reads the unit as systemd would, executable path with blanks included.
TEST(TextosLinux, UnidadeAceitaPeloSystemd) {
  if (!plataforma::executar({"systemd-analyze", "--version"}, 10s).iniciou) GTEST_SKIP() << "sem systemd-analyze";
  teste::PastaTemporaria tmp;
  auto exe = tmp.caminho() / "Oskel Scanner" / "oskel scanner";
  fs::create_directories(exe.parent_path());
  fs::copy_file("/bin/true", exe);
  auto unidade = tmp.caminho() / "corvexapro-agente.service";
  std::ofstream(unidade) << plataforma::unidade_systemd({exe, {"--agente"}, "root", tmp.caminho() / "Oskel Scanner"});
  auto r = plataforma::executar({"systemd-analyze", "verify", unidade.string()}, 30s);
  EXPECT_EQ(r.codigo, 0) << r.erros << r.saida;
  EXPECT_EQ(r.erros.find("not executable"), std::string::npos) << r.erros;
}

class ServicoLinux : public ::testing::Test {
 protected:
  void SetUp() override {
    raiz = tmp.caminho() / "raiz";
    ::setenv("OSKEL_RAIZ_SISTEMA", raiz.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (tmp.caminho() / "config").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("OSKEL_RAIZ_SISTEMA");
    ::unsetenv("XDG_CONFIG_HOME");
  }
  fs::path unidade() const { return raiz / "etc/systemd/system/corvexapro-agente.service"; }
  static bool tem_systemctl() { return plataforma::executar({"systemctl", "--version"}, 10s).iniciou; }
  teste::PastaTemporaria tmp;
  fs::path raiz;
};

TEST_F(ServicoLinux, AtalhoDaSessaoDoUsuario) {
  EXPECT_FALSE(instalado());
  EXPECT_TRUE(remover_atalho()) << "sem atalho, nada a remover";
  auto arquivo = instalar_atalho();
  EXPECT_EQ(arquivo, tmp.caminho() / "config/autostart/corvexapro-agente.desktop");
  EXPECT_EQ(*ler_texto(arquivo), plataforma::entrada_autostart(comando_agente()));
  EXPECT_EQ(comando_agente().argumentos, std::vector<std::string>{"--agente"});
  EXPECT_EQ(comando_agente().executavel, plataforma::executavel());
  EXPECT_TRUE(instalado());
  EXPECT_FALSE(tarefa_instalada());
  EXPECT_TRUE(remover());
  EXPECT_FALSE(fs::exists(arquivo));
  EXPECT_FALSE(instalado());
}

TEST_F(ServicoLinux, UnidadeDoSystemdInstaladaERemovida) {
  if (!eh_admin()) {
    // Without root nothing is written and the message says why.
    try {
      instalar_tarefa();
      ADD_FAILURE() << "sem root não deveria instalar";
    } catch (const ErroServico& e) {
      EXPECT_NE(std::string(e.what()).find("root"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(unidade()));
    EXPECT_EQ(instalar(), utf8_caminho(caminho_bat())) << "sem direitos, o atalho da sessão";
    return;
  }
  auto atalho = instalar_atalho();
  if (!tem_systemctl()) {
    EXPECT_THROW(instalar_tarefa(), ErroServico);
    EXPECT_FALSE(fs::exists(unidade())) << "nada pela metade";
    return;
  }
  EXPECT_EQ(instalar_tarefa(), "corvexapro-agente.service");
  EXPECT_EQ(*ler_texto(unidade()), plataforma::unidade_systemd(comando_agente()));
  struct stat st {};
  ASSERT_EQ(::stat(unidade().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_TRUE(fs::is_symlink(raiz / "etc/systemd/system/multi-user.target.wants/corvexapro-agente.service"));
  EXPECT_FALSE(fs::exists(atalho)) << "a unidade substitui o atalho";
  EXPECT_TRUE(tarefa_instalada());
  EXPECT_TRUE(instalado());
  auto r =
      plataforma::executar({"systemctl", "--root=" + raiz.string(), "is-enabled", "corvexapro-agente.service"}, 10s);
  EXPECT_EQ(texto_util::aparar(r.saida), "enabled");
  // Installing again replaces it.
  // The tests' data folder is root's own: root runs it, with the same restrictions.
  EXPECT_EQ(comando_agente().usuario, "root");
  EXPECT_EQ(comando_agente().pasta_dados, paths::pasta_dados());
  EXPECT_EQ(instalar(),
            "serviço do sistema 'corvexapro-agente.service' (inicia com o computador, como o usuário root)");
  // Under a folder standing for "/", nothing is started.
  std::string erro;
  EXPECT_FALSE(iniciar_agora(&erro));
  EXPECT_NE(erro.find("OSKEL_RAIZ_SISTEMA"), std::string::npos) << erro;

  EXPECT_TRUE(remover());
  EXPECT_FALSE(fs::exists(unidade()));
  EXPECT_FALSE(
      fs::exists(fs::symlink_status(raiz / "etc/systemd/system/multi-user.target.wants/corvexapro-agente.service")));
  EXPECT_FALSE(tarefa_instalada());
  EXPECT_TRUE(remover_tarefa()) << "sem unidade, remover dá certo";
}

TEST_F(ServicoLinux, SemSystemctlDizComClareza) {
  if (!eh_admin()) GTEST_SKIP() << "instalar precisa de root";
  auto path = plataforma::ambiente("PATH").value_or("");
  ::setenv("PATH", (tmp.caminho() / "vazio").c_str(), 1);
  try {
    instalar_tarefa();
    ADD_FAILURE() << "sem systemctl não deveria dizer que instalou";
  } catch (const ErroServico& e) {
    EXPECT_NE(std::string(e.what()).find("systemctl não foi encontrado"), std::string::npos) << e.what();
  }
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_FALSE(fs::exists(unidade()));
}

TEST(InstanciaUnica, OutroProcessoVeATravaEUmaPastaQueNaoExisteNaoTrava) {
  teste::PastaTemporaria tmp;
  auto arquivo = tmp.caminho() / "agente.lock";
  EXPECT_EQ(plataforma::segurar_instancia_unica("x", arquivo), plataforma::EstadoTrava::obtida);
  auto r = plataforma::executar({"flock", "-n", arquivo.string(), "true"}, 10s);
  if (r.iniciou) {
    EXPECT_NE(r.codigo, 0) << "outro processo vê a trava";
  }
  // The agent goes on when the lock cannot be had at all (a read-only data folder).
  EXPECT_EQ(plataforma::segurar_instancia_unica("x", tmp.caminho() / "nao-existe" / "agente.lock"),
            plataforma::EstadoTrava::falhou);
}

TEST(InicioDestacado, RodaSemEsperarESemHerdarNada) {
  teste::PastaTemporaria tmp;
  auto saida = tmp.caminho() / "saida";
  // A descriptor of ours, without close-on-exec, that the child must not see.
  std::FILE* aberto = std::fopen((tmp.caminho() / "meu").c_str(), "w");
  ASSERT_EQ(::dup2(::fileno(aberto), 57), 57);
  std::string script = "sleep 0.2; h=limpo; [ -e /proc/$$/fd/57 ] && h=herdou; echo \"$(ps -o sid= -p $$) $h\" > " +
                       saida.string() + ".tmp && mv " + saida.string() + ".tmp " + saida.string();
  auto inicio = std::chrono::steady_clock::now();
  EXPECT_TRUE(plataforma::iniciar_destacado({"/bin/sh", "-c", script}));
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, 150ms) << "não espera o processo";
  for (int i = 0; i < 100 && !fs::exists(saida); ++i) std::this_thread::sleep_for(50ms);
  auto partes = texto_util::dividir(texto_util::aparar(ler_texto(saida).value_or("")), ' ');
  ASSERT_EQ(partes.size(), 2u);
  EXPECT_NE(std::stoi(partes[0]), ::getsid(0)) << "uma sessão própria";
  EXPECT_EQ(partes[1], "limpo");
  ::close(57);
  std::fclose(aberto);
  EXPECT_FALSE(plataforma::iniciar_destacado({(tmp.caminho() / "nao-existe").string()}));
}

}  // namespace
}  // namespace oskel::servico
