// Draws the default report logo, data/logo_oskel.jpg: a lens in a rounded square with the
// scan arcs, and the product name. Usage: gerar_logo [ARQUIVO.jpg]
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

int main(int argc, char** argv) {
  QString saida = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("data/logo_oskel.jpg");
  int qt_argc = 3;
  char nome[] = "gerar_logo", opcao[] = "-platform", plataforma[] = "offscreen";
  char* qt_argv[] = {nome, opcao, plataforma, nullptr};
  QGuiApplication app(qt_argc, qt_argv);

  const QColor azul("#1f3b57"), verde("#2e7d5b"), claro("#e8eef4");
  QImage img(720, 240, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);

  // The mark: a rounded square holding a lens and, above it, the arcs of a scan.
  QRectF marca(16, 16, 208, 208);
  p.setPen(Qt::NoPen);
  p.setBrush(azul);
  p.drawRoundedRect(marca, 40, 40);
  QPointF centro = marca.center() + QPointF(0, 22);
  p.setBrush(Qt::white);
  p.drawEllipse(centro, 54, 54);
  p.setBrush(azul);
  p.drawEllipse(centro, 36, 36);
  p.setBrush(claro);
  p.drawEllipse(centro, 16, 16);
  p.setBrush(Qt::white);
  p.drawEllipse(centro + QPointF(-8, -8), 6, 6);
  p.setBrush(Qt::NoBrush);
  for (int k = 0; k < 2; ++k) {
    QPen arco(k == 0 ? QColor("#8bc34a") : claro, 9, Qt::SolidLine, Qt::RoundCap);
    p.setPen(arco);
    double r = 76 + k * 22;
    p.drawArc(QRectF(centro.x() - r, centro.y() - r, 2 * r, 2 * r), 50 * 16, 80 * 16);
  }

  // The name.
  auto escrever = [&](const QString& texto, int tamanho, double espaco, const QColor& cor, QPointF onde) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(tamanho);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, espaco);
    p.setFont(f);
    p.setPen(cor);
    p.drawText(onde, texto);
  };
  escrever(QStringLiteral("OSKEL"), 112, 4, azul, {252, 132});
  escrever(QStringLiteral("SCANNER"), 44, 15, verde, {258, 196});
  p.end();

  if (!img.save(saida, "JPG", 92)) {
    std::fprintf(stderr, "Não foi possível gravar %s\n", qPrintable(saida));
    return 1;
  }
  return 0;
}
