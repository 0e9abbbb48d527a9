#include "app/entrada.hpp"

#include <algorithm>
#include <iostream>

namespace oskel::app {

bool tem_opcao(const Argumentos& args, std::string_view opcao) {
  return std::find(args.begin(), args.end(), opcao) != args.end();
}

std::string valor_opcao(const Argumentos& args, std::string_view opcao) {
  auto it = std::find(args.begin(), args.end(), opcao);
  if (it == args.end() || std::next(it) == args.end()) return {};
  return *std::next(it);
}

std::string texto_uso() {
  std::string uso =
      "Oskel Scanner — documentação e varredura de redes de segurança eletrônica\n"
      "\n"
      "Uso:\n"
      "  oskel-scanner                      abre a janela\n"
      "  oskel-scanner --agente             roda o agente em segundo plano (sinônimo: --monitor)\n"
      "  oskel-scanner --varrer ALVO [opções]\n"
      "      --modo rapido|completo|profundo\n"
      "      --portas conhecidas|comuns|estendido|completo\n"
      "      --json ARQ   (\"-\" para a saída padrão)\n"
      "      --csv ARQ\n"
      "      --pdf ARQ\n"
      "      --cliente NOME  (nome do cliente no PDF)\n"
      "      --credenciais   (inclui usuários e senhas dos equipamentos no PDF e no CSV)\n"
      "      --paralelo N  (descobertas simultâneas, para alvos grandes)\n"
      "      --login USUARIO:SENHA  (repetível: identifica modelo e nome pelo acesso autenticado dos\n"
      "                              equipamentos; uma tentativa por credencial, nunca mostrada)\n"
      "      --saude  (depois da varredura: quem grava cada câmera, se o vídeo chega e se os relógios estão\n"
      "                certos, com os usuários e senhas cadastrados e os de --login)\n"
      "      --livres [N]  (endereços livres da faixa e sugestão para N equipamentos novos; 1 sem N)\n"
      "      --dhcp INICIO-FIM  (com --livres: a faixa do servidor DHCP, evitada na sugestão)\n"
      "  oskel-scanner --documentar VARREDURA.json [--pdf ARQ] [--csv ARQ] [--cliente NOME] [--credenciais]\n"
      "      PDF e CSV de uma varredura salva com --json ou de um projeto\n"
      "  oskel-scanner --importar ARQ [--json ARQ]\n"
      "      lê a lista de outro programa (ou o CSV exportado por este) e mostra os conflitos\n"
      "  oskel-scanner --monitorar ARQ [--intervalo S] [--vezes N] [--json ARQ|-] [--http PORTA]\n"
      "                [--status-arquivo ARQ]\n"
      "      monitora ao vivo os dispositivos de um projeto ou de uma varredura salva com --json\n"
      "      (e os canais dos gravadores com usuário e senha); uma tabela por passagem até N\n"
      "      passagens ou Ctrl+C; --json grava o último status, --http publica /status e /health\n"
      "  oskel-scanner --registrar CODIGO [--nome NOME]\n"
      "  oskel-scanner --instalar-servico | --remover-servico | --status\n"
      "  oskel-scanner --ajuda\n"
      "\n"
      "ALVO: 192.168.1.10, 192.168.1.10-50, 192.168.1, 192.168.1.*, 192.168.1.0/24 ou uma lista\n"
      "separada por vírgulas.\n";
  return uso;
}

int principal(const Argumentos& args) {
  if (auto codigo = comandos_instalador(args)) return *codigo;
  if (tem_opcao(args, "--agente") || tem_opcao(args, "--monitor")) {
    rodar_agente(args);
    return 0;
  }
  if (auto codigo = comandos_linha(args)) return *codigo;
  if (tem_opcao(args, "--ajuda") || tem_opcao(args, "--help") || tem_opcao(args, "-h")) {
    std::cout << texto_uso();
    return 0;
  }
  return abrir_janela(args);
}

}  // namespace oskel::app
