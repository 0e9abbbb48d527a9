// The texts of the entries that start the agent: portable, so every build tests them byte
// for byte, whichever system it runs on.
#include <cstdint>

#include "plataforma/plataforma.hpp"

namespace oskel::plataforma {

namespace {

std::string xml_escapado(std::string_view s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '&':
        r += "&amp;";
        break;
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      default:
        r += c;
    }
  }
  return r;
}

std::string caminho_texto(const std::filesystem::path& p) {
  auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

// One code point of UTF-8 at `i` (advanced past it); U+FFFD for a broken sequence.
std::uint32_t proximo_codigo(std::string_view s, std::size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  std::uint32_t cp = 0;
  if (c < 0x80) {
    ++i;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    n = 1, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 2, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 3, cp = c & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  for (std::size_t k = 1; k <= n; ++k) {
    if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  static constexpr std::uint32_t MINIMO[] = {0, 0x80, 0x800, 0x10000};
  i += n + 1;
  if (cp < MINIMO[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

bool tem_algum(std::string_view s, std::string_view caracteres) { return s.find_first_of(caracteres) != s.npos; }

// A word of a systemd command line: quoted when it holds what would split or escape it;
// "%" (specifiers) and "$" (variables) doubled everywhere.
std::string palavra_systemd(std::string_view s) {
  bool aspas = s.empty() || s == ";" || tem_algum(s, " \t\"'\\");
  std::string r = aspas ? "\"" : "";
  for (char c : s) {
    if (c == '%' || c == '$') r += c;
    if (aspas && (c == '"' || c == '\\')) r += '\\';
    r += c;
  }
  if (aspas) r += '"';
  return r;
}

// A path in a systemd path list (ReadWritePaths=): quoted when it holds what would split it;
// "%" (specifiers) doubled, "$" left as it is (no variables there).
std::string caminho_systemd(std::string_view s) {
  bool aspas = tem_algum(s, " \t\"'\\");
  std::string r = aspas ? "\"" : "";
  for (char c : s) {
    if (c == '%') r += c;
    if (aspas && (c == '"' || c == '\\')) r += '\\';
    r += c;
  }
  if (aspas) r += '"';
  return r;
}

// A word of a desktop entry's Exec key, before the key's own string escapes.
std::string palavra_exec(std::string_view s) {
  bool aspas = s.empty() || tem_algum(s, " \t\n\"'\\><~|&;$*?#()`");
  std::string r = aspas ? "\"" : "";
  for (char c : s) {
    if (aspas && (c == '"' || c == '`' || c == '$' || c == '\\')) r += '\\';
    r += c;
  }
  if (aspas) r += '"';
  return r;
}

// A desktop entry's string value: backslash and control characters escaped, "%" doubled
// (the Exec key's field codes).
std::string valor_desktop(std::string_view s, bool exec) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '\\':
        r += "\\\\";
        break;
      case '\n':
        r += "\\n";
        break;
      case '\t':
        r += "\\t";
        break;
      case '\r':
        r += "\\r";
        break;
      case '%':
        r += exec ? "%%" : "%";
        break;
      default:
        r += c;
    }
  }
  return r;
}

constexpr std::string_view DESCRICAO = "Oskel Scanner: monitoramento de câmeras/gravadores e envio ao Oskel Hub.";

}  // namespace

std::string juntar_argumentos_windows(const std::vector<std::string>& argumentos) {
  std::string r;
  for (const auto& a : argumentos) {
    if (!r.empty()) r += ' ';
    r += a.find(' ') != std::string::npos ? "\"" + a + "\"" : a;
  }
  return r;
}

std::string xml_tarefa(const Comando& comando) {
  const char* fim = "\r\n";
  std::string x;
  auto linha = [&](std::string_view s) {
    x += s;
    x += fim;
  };
  linha("<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
  linha("<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">");
  linha("  <RegistrationInfo>");
  linha("    <Description>" + xml_escapado(DESCRICAO) + "</Description>");
  linha("  </RegistrationInfo>");
  linha("  <Triggers>");
  linha("    <BootTrigger>");
  linha("      <Enabled>true</Enabled>");
  linha("      <Delay>PT30S</Delay>");
  linha("    </BootTrigger>");
  linha("  </Triggers>");
  linha("  <Principals>");
  linha("    <Principal id=\"Author\">");
  linha("      <UserId>S-1-5-18</UserId>");
  linha("      <RunLevel>HighestAvailable</RunLevel>");
  linha("    </Principal>");
  linha("  </Principals>");
  linha("  <Settings>");
  linha("    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>");
  linha("    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>");
  linha("    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>");
  linha("    <AllowHardTerminate>true</AllowHardTerminate>");
  linha("    <StartWhenAvailable>true</StartWhenAvailable>");
  linha("    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>");
  linha("    <IdleSettings>");
  linha("      <StopOnIdleEnd>false</StopOnIdleEnd>");
  linha("      <RestartOnIdle>false</RestartOnIdle>");
  linha("    </IdleSettings>");
  linha("    <AllowStartOnDemand>true</AllowStartOnDemand>");
  linha("    <Enabled>true</Enabled>");
  linha("    <Hidden>false</Hidden>");
  linha("    <RunOnlyIfIdle>false</RunOnlyIfIdle>");
  linha("    <WakeToRun>false</WakeToRun>");
  linha("    <ExecutionTimeLimit>PT0S</ExecutionTimeLimit>");
  linha("    <Priority>7</Priority>");
  linha("    <RestartOnFailure>");
  linha("      <Interval>PT1M</Interval>");
  linha("      <Count>999</Count>");
  linha("    </RestartOnFailure>");
  linha("  </Settings>");
  linha("  <Actions Context=\"Author\">");
  linha("    <Exec>");
  linha("      <Command>" + xml_escapado(caminho_texto(comando.executavel)) + "</Command>");
  linha("      <Arguments>" + xml_escapado(juntar_argumentos_windows(comando.argumentos)) + "</Arguments>");
  linha("    </Exec>");
  linha("  </Actions>");
  linha("</Task>");
  return x;
}

std::string utf16_com_bom(std::string_view utf8) {
  std::string r = "\xFF\xFE";
  auto unidade = [&](std::uint32_t u) {
    r += static_cast<char>(u & 0xFF);
    r += static_cast<char>((u >> 8) & 0xFF);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    std::uint32_t cp = proximo_codigo(utf8, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unidade(0xD800 + (cp >> 10));
      unidade(0xDC00 + (cp & 0x3FF));
    } else {
      unidade(cp);
    }
  }
  return r;
}

std::string texto_bat(const Comando& comando) {
  // "%" would be read as a variable by cmd.exe; doubled, it stays the character.
  std::string exe;
  for (char c : caminho_texto(comando.executavel)) {
    if (c == '%') exe += '%';
    exe += c;
  }
  std::string linha = "start \"\" /min \"" + exe + "\"";
  auto args = juntar_argumentos_windows(comando.argumentos);
  if (!args.empty()) linha += " " + args;
  return "@echo off\r\nrem Inicia o monitoramento do Oskel Scanner em segundo plano.\r\n" + linha + "\r\n";
}

std::string unidade_systemd(const Comando& comando) {
  std::string exec = palavra_systemd(caminho_texto(comando.executavel));
  for (const auto& a : comando.argumentos) exec += " " + palavra_systemd(a);
  const std::string usuario = comando.usuario.empty() ? std::string(USUARIO_AGENTE) : comando.usuario;
  std::string servico = "User=" + usuario + "\n";
  servico += "ExecStart=" + exec + "\n";
  servico +=
      "Restart=on-failure\n"
      "RestartSec=60\n"
      "Nice=10\n"
      // Discovery's raw ICMP and ARP packets are all it needs of root's rights.
      "AmbientCapabilities=CAP_NET_RAW\n"
      "CapabilityBoundingSet=CAP_NET_RAW\n"
      "NoNewPrivileges=yes\n"
      "ProtectSystem=strict\n";
  // A data folder in someone's home (a portable copy) stays reachable, and only it writable.
  bool em_casa = false;
  if (!comando.pasta_dados.empty()) {
    auto pasta = caminho_texto(comando.pasta_dados);
    servico += "ReadWritePaths=" + caminho_systemd(pasta) + "\n";
    for (std::string_view casa : {"/home/", "/root/", "/run/user/"})
      if (pasta.starts_with(casa)) em_casa = true;
  }
  servico += std::string("ProtectHome=") + (em_casa ? "read-only" : "yes") + "\n";
  servico +=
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
      // The PDF's fonts keep their cache there; the agent's account has no home.
      "CacheDirectory=corvexapro\n"
      "Environment=XDG_CACHE_HOME=/var/cache/corvexapro\n";
  // Left as it is when the package goes: without its program it waits, instead of failing
  // and starting again every minute.
  std::string condicao;
  for (char ch : caminho_texto(comando.executavel)) condicao += ch == '%' ? std::string("%%") : std::string(1, ch);
  return "[Unit]\n"
         "Description=" +
         std::string(DESCRICAO) +
         "\n"
         "ConditionFileIsExecutable=" +
         condicao +
         "\n"
         "Wants=network-online.target\n"
         "After=network-online.target\n"
         // Restarted after every failure, however many: the agent must come back.
         "StartLimitIntervalSec=0\n"
         "\n"
         "[Service]\n"
         "Type=simple\n" +
         servico +
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

std::string entrada_autostart(const Comando& comando) {
  std::string exec = palavra_exec(caminho_texto(comando.executavel));
  for (const auto& a : comando.argumentos) exec += " " + palavra_exec(a);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Oskel Scanner (agente)\n"
         "Comment=Inicia o monitoramento do Oskel Scanner em segundo plano.\n"
         "Exec=" +
         valor_desktop(exec, true) +
         "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace oskel::plataforma
