// The PDF renderer, checked on the written file with the poppler tools: metadata, pages,
// the repeated header row and footer, text printed as typed, and failures reported as errors.
#include "pdf/pdf.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "core/base/paths.hpp"
#include "suporte/amostra_site.hpp"
#include "suporte/avisos_capturados.hpp"
#include "suporte/pasta_temporaria.hpp"
#include "suporte/poppler.hpp"

namespace oskel {
namespace {

using teste::info_pdf;
using teste::paginas_pdf;
using teste::texto_pdf;

class Pdf : public ::testing::Test {
 protected:
  void SetUp() override { paths::fixar_pasta_programa(OSKEL_FONTE); }
  teste::PastaTemporaria pasta;
  report::Cliente cliente = {{"empresa", "Segurança Tec"}, {"nome", "Condomínio <i>Sol</i> & Cia"}};
  void relatorio_grande(int tamanho);
};

// 300 devices are laid out at once; 1,600 (and their credentials) in slices, which must join
// without a lost or doubled row and with the pages numbered on.
TEST_F(Pdf, RelatorioGrandeRepeteCabecalhoERodapeEmTodaPaginaSemPerderLinhas) {
  for (int tamanho : {300, 1600}) {
    SCOPED_TRACE(tamanho);
    relatorio_grande(tamanho);
  }
}

void Pdf::relatorio_grande(int tamanho) {
  auto arq = pasta.caminho() / "rede.pdf";
  auto devs = teste::amostra_site(tamanho);
  EXPECT_EQ(pdf::gerar_pdf(arq, cliente, devs, {}, {}, true), arq);

  std::ifstream f(arq, std::ios::binary);
  std::string inicio(5, '\0');
  f.read(inicio.data(), 5);
  EXPECT_EQ(inicio, "%PDF-");
  auto info = info_pdf(arq);
  EXPECT_TRUE(std::regex_search(info, std::regex("Title:\\s+Documentação de Rede\n"))) << info;
  // A4 lying down.
  EXPECT_TRUE(std::regex_search(info, std::regex("Page size:\\s+84[12](\\.\\d+)? x 595(\\.\\d+)? pts \\(A4\\)")))
      << info;
  EXPECT_NE(teste::saida_do_comando("pdffonts " + teste::entre_aspas(arq)).find("LiberationSans"), std::string::npos);

  // About 37 rows fit a page: the devices and the credentials table take several pages.
  int n = paginas_pdf(arq);
  ASSERT_GE(n, tamanho / 40);
  ASSERT_LE(n, tamanho / 20);
  // Device addresses, not the network column's "a.b.c.0/24".
  std::regex ip_re("192\\.168\\.\\d+\\.\\d+(?![\\d/])");
  std::multiset<std::string> ips;
  bool em_credenciais = false;
  for (int k = 1; k <= n; ++k) {
    auto t = texto_pdf(arq, k);
    EXPECT_NE(t.find("Gerado por Oskel Scanner"), std::string::npos) << "página " << k;
    EXPECT_NE(t.find("Página " + std::to_string(k)), std::string::npos) << "página " << k;
    if (em_credenciais) {
      EXPECT_NE(t.find("Usuário"), std::string::npos) << "página " << k;
      // Only the header row repeats: the heading above the table stays on the page it opens.
      EXPECT_EQ(t.find("Acessos dos equipamentos"), std::string::npos) << "página " << k;
      continue;
    }
    auto corte = t.find("Acessos dos equipamentos");
    auto tabela = t.substr(0, corte);
    EXPECT_NE(tabela.find("Identificação / Nome"), std::string::npos) << "página " << k;
    EXPECT_EQ(tabela.find("Dispositivos da rede") != std::string::npos, k == 1) << "página " << k;
    for (std::sregex_iterator it(tabela.begin(), tabela.end(), ip_re), fim; it != fim; ++it) ips.insert(it->str());
    em_credenciais = corte != std::string::npos;
  }
  EXPECT_TRUE(em_credenciais);
  // Every device row printed once: none lost at a page break, none doubled by the header repeat.
  EXPECT_EQ(ips.size(), devs.size());
  for (const auto& d : devs) EXPECT_EQ(ips.count(texto(d, "ip")), 1u) << texto(d, "ip");
}

TEST_F(Pdf, TextoDoClienteEDosCamposSaiComoFoiDigitado) {
  auto arq = pasta.caminho() / "marcas.pdf";
  std::vector<Dispositivo> devs = {{{"ip", "10.0.0.1"}, {"tipo", "DVR"}, {"apelido", "<b>DVR</b> &amp; <br/>sala"}}};
  pdf::gerar_pdf(arq, cliente, devs, {}, {}, false);
  auto t = texto_pdf(arq, 1);
  EXPECT_NE(t.find("Condomínio <i>Sol</i> & Cia"), std::string::npos) << t;
  EXPECT_NE(t.find("<b>DVR</b> &amp; <br/>sala"), std::string::npos) << t;
  EXPECT_NE(t.find("Segurança Tec"), std::string::npos) << t;
}

TEST_F(Pdf, CaminhoQueNaoSePodeGravarEhErroENaoSucesso) {
  // Unwritable even for root: a folder that is a file, and a target that is a folder.
  std::ofstream(pasta.caminho() / "arquivo") << "x";
  std::filesystem::create_directories(pasta.caminho() / "pasta.pdf" / "dentro");
  for (auto arq : {pasta.caminho() / "arquivo" / "rede.pdf", pasta.caminho() / "pasta.pdf"}) {
    try {
      pdf::gerar_pdf(arq, cliente, teste::amostra_site(3), {}, {}, false);
      ADD_FAILURE() << "gravou em " << arq;
    } catch (const report::ErroRelatorio& e) {
      EXPECT_NE(std::string(e.what()).find("Não foi possível gravar o PDF"), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(pasta.caminho() / "pasta.pdf" / "dentro"));
}

TEST_F(Pdf, LogoQueNaoSeDeixaLerCaiNoLogoPadraoComAviso) {
  // A valid header with no image behind it passes the size check but cannot be drawn; a file
  // that is no image at all fails the size check already.
  auto meio_png = pasta.caminho() / "logo.png";
  std::ofstream(meio_png, std::ios::binary).write("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x10\0\0\0\x10", 24);
  auto texto = pasta.caminho() / "logo.jpg";
  std::ofstream(texto) << "não é imagem";
  for (const auto& logo : {meio_png, texto}) {
    report::Cliente c = {{"empresa", "Segurança Tec"}, {"logo", logo.string()}};
    auto arq = pasta.caminho() / "rede.pdf";
    std::filesystem::remove(arq);
    teste::AvisosCapturados avisos;
    ASSERT_NO_THROW(pdf::gerar_pdf(arq, c, teste::amostra_site(3), {}, {}, false)) << logo;
    EXPECT_NE(texto_pdf(arq, 1).find("Segurança Tec"), std::string::npos);
    // The default logo is drawn in its place: one image on the first page.
    auto imagens = teste::saida_do_comando("pdfimages -list -f 1 -l 1 " + teste::entre_aspas(arq));
    EXPECT_EQ(std::count(imagens.begin(), imagens.end(), '\n'), 3) << imagens;
    ASSERT_EQ(avisos.linhas().size(), 1u) << logo;
    EXPECT_NE(avisos.linhas()[0].find(logo.filename().string()), std::string::npos) << avisos.linhas()[0];
  }
}

TEST_F(Pdf, ComCredenciaisSoParaODono) {
  auto com = pasta.caminho() / "com.pdf";
  pdf::gerar_pdf(com, cliente, teste::amostra_site(6), {}, {}, true);
  EXPECT_EQ(std::filesystem::status(com).permissions() & std::filesystem::perms::mask,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(Icone, IconeDaJanelaComTodosOsTamanhos) {
  pdf::garantir_aplicacao();
  QImageReader leitor(QString::fromStdString((std::filesystem::path(OSKEL_FONTE) / "data" / "icone.ico").string()));
  ASSERT_TRUE(leitor.canRead()) << leitor.errorString().toStdString();
  std::set<int> lados;
  for (int k = 0; k < leitor.imageCount(); ++k) {
    ASSERT_TRUE(leitor.jumpToImage(k));
    QImage img = leitor.read();
    ASSERT_FALSE(img.isNull()) << k;
    EXPECT_EQ(img.width(), img.height());
    // The mark, not a blank: its centre is opaque, its corner transparent.
    EXPECT_EQ(qAlpha(img.pixel(img.width() / 2, img.height() / 2)), 255) << img.width();
    EXPECT_LT(qAlpha(img.pixel(0, 0)), 64) << img.width();
    lados.insert(img.width());
  }
  for (int lado : {16, 24, 32, 48, 256}) EXPECT_TRUE(lados.count(lado)) << lado;
}

TEST_F(Pdf, FuncionaDeUmaThreadDeTrabalho) {
  auto arq = pasta.caminho() / "thread.pdf";
  std::string erro;
  std::thread t([&] {
    try {
      pdf::gerar_pdf(arq, cliente, teste::amostra_site(20), {}, {}, false);
    } catch (const std::exception& e) {
      erro = e.what();
    }
  });
  t.join();
  EXPECT_EQ(erro, "");
  EXPECT_NE(texto_pdf(arq, 1).find("Documentação de Rede"), std::string::npos);
}

}  // namespace
}  // namespace oskel
