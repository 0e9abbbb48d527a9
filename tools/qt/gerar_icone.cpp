// Makes the window icon, data/icone.ico, from the mark of the default logo (the rounded
// square on the left of data/logo_oskel.jpg): one icon file with every size Windows asks
// for, the small ones as 32-bit bitmaps with their transparency mask, 256 as PNG.
// Usage: gerar_icone [LOGO.jpg] [ICONE.ico]
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Where the mark sits in the logo drawn by gerar_logo, and its corner radius.
const QRectF MARCA(16, 16, 208, 208);
constexpr double RAIO = 40;
constexpr int TAMANHOS[] = {16, 24, 32, 48, 64, 128, 256};
constexpr int MAIOR_EM_BITMAP = 64;

void u16(QByteArray& b, std::uint16_t v) {
  b.append(static_cast<char>(v & 0xFF));
  b.append(static_cast<char>(v >> 8));
}

void u32(QByteArray& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.append(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// The mark alone, its corners transparent, at the given size.
QImage marca(const QImage& logo, int lado) {
  QImage grande(512, 512, QImage::Format_ARGB32);
  grande.fill(Qt::transparent);
  {
    QPainter p(&grande);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    double escala = 512.0 / MARCA.width();
    QPainterPath contorno;
    contorno.addRoundedRect(QRectF(0, 0, 512, 512), RAIO * escala, RAIO * escala);
    p.setClipPath(contorno);
    p.drawImage(QRectF(0, 0, 512, 512), logo, MARCA);
  }
  return grande.scaled(lado, lado, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
      .convertToFormat(QImage::Format_ARGB32);
}

// A 32-bit DIB as icons keep it: the header gives twice the height (colour rows, then the
// AND mask), rows bottom-up.
QByteArray bitmap(const QImage& img) {
  QByteArray b;
  const int w = img.width(), h = img.height();
  const int linha_mascara = ((w + 31) / 32) * 4;
  u32(b, 40);
  u32(b, static_cast<std::uint32_t>(w));
  u32(b, static_cast<std::uint32_t>(2 * h));
  u16(b, 1);
  u16(b, 32);
  u32(b, 0);
  u32(b, static_cast<std::uint32_t>(w * h * 4 + linha_mascara * h));
  for (int k = 0; k < 4; ++k) u32(b, 0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      QRgb px = img.pixel(x, y);
      b.append(static_cast<char>(qBlue(px)));
      b.append(static_cast<char>(qGreen(px)));
      b.append(static_cast<char>(qRed(px)));
      b.append(static_cast<char>(qAlpha(px)));
    }
  }
  for (int y = h - 1; y >= 0; --y) {
    QByteArray linha(linha_mascara, '\0');
    for (int x = 0; x < w; ++x)
      if (qAlpha(img.pixel(x, y)) == 0) linha[x / 8] = static_cast<char>(linha[x / 8] | (0x80 >> (x % 8)));
    b.append(linha);
  }
  return b;
}

QByteArray png(const QImage& img) {
  QByteArray b;
  QBuffer buf(&b);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  QString entrada = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("data/logo_oskel.jpg");
  QString saida = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("data/icone.ico");
  int qt_argc = 3;
  char nome[] = "gerar_icone", opcao[] = "-platform", plataforma[] = "offscreen";
  char* qt_argv[] = {nome, opcao, plataforma, nullptr};
  QGuiApplication app(qt_argc, qt_argv);

  QImage logo(entrada);
  if (logo.isNull()) {
    std::fprintf(stderr, "Não foi possível ler %s\n", qPrintable(entrada));
    return 1;
  }
  std::vector<QByteArray> imagens;
  for (int lado : TAMANHOS) {
    auto img = marca(logo, lado);
    imagens.push_back(lado <= MAIOR_EM_BITMAP ? bitmap(img) : png(img));
  }

  QByteArray ico;
  u16(ico, 0);
  u16(ico, 1);  // an icon, not a cursor
  u16(ico, static_cast<std::uint16_t>(imagens.size()));
  std::uint32_t deslocamento = 6 + 16 * static_cast<std::uint32_t>(imagens.size());
  for (std::size_t k = 0; k < imagens.size(); ++k) {
    int lado = TAMANHOS[k];
    ico.append(static_cast<char>(lado >= 256 ? 0 : lado));  // 0 stands for 256
    ico.append(static_cast<char>(lado >= 256 ? 0 : lado));
    ico.append('\0');  // no palette
    ico.append('\0');
    u16(ico, 1);
    u16(ico, 32);
    u32(ico, static_cast<std::uint32_t>(imagens[k].size()));
    u32(ico, deslocamento);
    deslocamento += static_cast<std::uint32_t>(imagens[k].size());
  }
  for (const auto& i : imagens) ico.append(i);

  QFile f(saida);
  if (!f.open(QIODevice::WriteOnly) || f.write(ico) != ico.size() || !f.flush()) {
    std::fprintf(stderr, "Não foi possível gravar %s\n", qPrintable(saida));
    return 1;
  }
  return 0;
}
