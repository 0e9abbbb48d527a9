// The window of the Windows build on Windows' own platform plugin (here Wine inside Xvfb): the
// program as installed (a copy of build-windows/dist, nothing else on the PATH) opens its
// window, and in this process the same window shows its five tabs. Screenshots of both, taken
// from the screen, are kept in build-windows/demo/.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QTabWidget>

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <thread>

#include "core/base/paths.hpp"
#include "gui/aparencia.hpp"
#include "gui/app.hpp"
#include "plataforma/plataforma.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path DEMO = plataforma::caminho_utf8(OSKEL_DEMO);

void esperar(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    ::Sleep(10);
  }
}

// A window that drew nothing (or only its background) has a handful of colours; the product's
// window has text, buttons and a table.
int cores(const QImage& imagem) {
  QSet<QRgb> vistas;
  for (int y = 0; y < imagem.height(); y += 2)
    for (int x = 0; x < imagem.width(); x += 2) vistas.insert(imagem.pixel(x, y));
  return static_cast<int>(vistas.size());
}

// What the screen shows where the window is (the system's own pixels, not Qt's rendering).
QImage tela(HWND janela) {
  RECT r{};
  ::GetWindowRect(janela, &r);
  return QGuiApplication::primaryScreen()->grabWindow(0, r.left, r.top, r.right - r.left, r.bottom - r.top).toImage();
}

std::wstring titulo(HWND janela) {
  wchar_t texto[256] = {};
  ::GetWindowTextW(janela, texto, 256);
  return texto;
}

bool titulo_do_programa(HWND janela) {
  wchar_t texto[256] = {};
  ::GetWindowTextW(janela, texto, 256);
  return std::wcsncmp(texto, L"Oskel Scanner", 13) == 0;
}

TEST(JanelaWindows, CincoAbasNaPlataformaDoWindows) {
  ASSERT_EQ(QGuiApplication::platformName(), "windows");
  teste::PastaTemporaria dados;
  paths::fixar_pasta_dados(dados.caminho());
  gui::App app;
  app.show();
  esperar(1500);
  auto hwnd = reinterpret_cast<HWND>(app.winId());
  EXPECT_TRUE(::IsWindowVisible(hwnd));
  EXPECT_TRUE(titulo_do_programa(hwnd));
  QStringList abas;
  for (int i = 0; i < app.abas()->count(); ++i) abas << app.abas()->tabText(i);
  EXPECT_EQ(abas, (QStringList{"🔍 Varredura", "📡 Monitoramento", "📋 Importar / Buscar MAC", "🧾 Cliente / PDF",
                               "💾 Arquivo"}));
  auto imagem = tela(hwnd);
  fs::create_directories(DEMO);
  imagem.save(QString::fromStdString(plataforma::texto_utf8(DEMO / "janela_abas.png")));
  EXPECT_GT(cores(imagem), 40) << "a janela na tela está em branco";
}

// The first visible top-level window of another process whose title begins with the name.
HWND janela_do_programa() {
  struct Busca {
    HWND achada = nullptr;
  } busca;
  ::EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        DWORD dono = 0;
        ::GetWindowThreadProcessId(h, &dono);
        if (dono == ::GetCurrentProcessId() || !::IsWindowVisible(h)) return TRUE;
        if (!titulo_do_programa(h)) return TRUE;
        reinterpret_cast<Busca*>(p)->achada = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&busca));
  return busca.achada;
}

TEST(JanelaWindows, ProgramaInstaladoAbreAJanelaEFecha) {
  teste::PastaTemporaria pasta;
  auto copia = pasta.caminho() / "Oskel Scanner";
  fs::copy(plataforma::caminho_utf8(OSKEL_DIST), copia, fs::copy_options::recursive);
  // Only the system's folders: a DLL missing from the copy is not found elsewhere.
  wchar_t sistema[MAX_PATH] = {};
  ::GetSystemDirectoryW(sistema, MAX_PATH);
  std::wstring caminho_antes(32767, L'\0');
  caminho_antes.resize(::GetEnvironmentVariableW(L"PATH", caminho_antes.data(), 32767));
  ::SetEnvironmentVariableW(L"PATH", sistema);

  plataforma::ResultadoProcesso r;
  std::atomic<bool> terminou{false};
  std::thread fio([&] {
    r = plataforma::executar({plataforma::texto_utf8(copia / "oskel-scanner.exe")}, 120s);
    terminou = true;
  });
  HWND janela = nullptr;
  for (int i = 0; i < 600 && !janela && !terminou; ++i) {
    janela = janela_do_programa();
    if (!janela) esperar(100);
  }
  ::SetEnvironmentVariableW(L"PATH", caminho_antes.c_str());
  if (!janela) {
    fio.join();
    FAIL() << "a janela não abriu; código " << r.codigo << "\n" << r.erros;
  }
  // Drawn once its first paint is on the screen.
  QImage imagem;
  for (int i = 0; i < 100; ++i) {
    esperar(200);
    imagem = tela(janela);
    if (cores(imagem) > 40) break;
  }
  fs::create_directories(DEMO);
  imagem.save(QString::fromStdString(plataforma::texto_utf8(DEMO / "janela_wine.png")));
  EXPECT_GT(cores(imagem), 40) << "a janela na tela está em branco";
  EXPECT_EQ(titulo(janela), L"Oskel Scanner — Documentação de Rede");

  ::PostMessageW(janela, WM_CLOSE, 0, 0);
  fio.join();
  EXPECT_FALSE(r.expirou);
  EXPECT_EQ(r.codigo, 0) << r.erros;
}

}  // namespace
}  // namespace oskel

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Qt's messages into the test's log: without a console Qt would show them in message boxes
  // that nobody closes.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& texto) {
    std::fprintf(stderr, "Qt: %s\n", texto.toLocal8Bit().constData());
    std::fflush(stderr);
  });
  QApplication app(argc, argv);
  oskel::gui::aplicar_aparencia(app);
  oskel::paths::fixar_pasta_programa(OSKEL_FONTE);
  return RUN_ALL_TESTS();
}
