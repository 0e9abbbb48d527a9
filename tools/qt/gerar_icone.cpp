// Draws the window icon, data/icone.ico: the report logo's mark (a lens in a rounded
// square under a scan arc) at 64 pixels. Usage: gerar_icone [ARQUIVO.ico]
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

int main(int argc, char** argv) {
  QString saida = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("data/icone.ico");
  int qt_argc = 3;
  char nome[] = "gerar_icone", opcao[] = "-platform", plataforma[] = "offscreen";
  char* qt_argv[] = {nome, opcao, plataforma, nullptr};
  QGuiApplication app(qt_argc, qt_argv);

  QImage img(64, 64, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor("#1f3b57"));
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  const QPointF centro(32, 37);
  p.setBrush(Qt::white);
  p.drawEllipse(centro, 16, 16);
  p.setBrush(QColor("#1f3b57"));
  p.drawEllipse(centro, 10.5, 10.5);
  p.setBrush(QColor("#e8eef4"));
  p.drawEllipse(centro, 4.5, 4.5);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor("#8bc34a"), 3.5, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(QRectF(centro.x() - 23, centro.y() - 23, 46, 46), 50 * 16, 80 * 16);
  p.end();

  if (!img.save(saida, "ICO")) {
    std::fprintf(stderr, "Não foi possível gravar %s\n", qPrintable(saida));
    return 1;
  }
  return 0;
}
