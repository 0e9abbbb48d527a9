/*
 * Gives the whole application one dark look and, where possible, Portuguese texts for Qt's own
 * dialogs. The palette and the style sheet repeat the same colours: the sheet restyles the widgets
 * it names, and Fusion paints the rest from the palette. A colour changed in one of them has to be
 * changed in the other as well.
 */
#include "gui/aparencia.hpp"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QLibraryInfo>
#include <QPalette>
#include <QStyleFactory>
#include <QTranslator>

namespace oskel::gui {

namespace {

// Selectors with # match a widget's objectName, so a table or frame gets these rules only while it
// is named "tabela" or "cartao".
const char* const FOLHA_ESTILO = R"(
QMainWindow, QDialog { background: #242424; }
QLabel { color: #dce4ee; }
QToolTip { background: #2b2b2b; color: #dce4ee; border: 1px solid #565b5e; }
QPushButton {
  background: #1f6aa5; color: #dce4ee; border: none; border-radius: 6px; padding: 5px 12px;
}
QPushButton:hover { background: #144870; }
QPushButton:disabled { background: #2d4256; color: #7d8894; }
QLineEdit, QPlainTextEdit, QTextEdit {
  background: #343638; color: #dce4ee; border: 2px solid #565b5e; border-radius: 6px; padding: 2px 6px;
  selection-background-color: #1f6aa5;
}
QLineEdit:focus { border-color: #1f6aa5; }
QTabWidget::pane { border: none; background: #2b2b2b; border-radius: 6px; top: -1px; }
QTabBar::tab {
  background: #4a4d50; color: #dce4ee; padding: 6px 16px; margin: 0 2px; border-top-left-radius: 6px;
  border-top-right-radius: 6px;
}
QTabBar::tab:selected { background: #1f6aa5; }
QTabBar::tab:hover:!selected { background: #5a5d60; }
QTableView#tabela {
  background: #2b2b2b; color: white; border: none; gridline-color: #2b2b2b;
  selection-background-color: #345d80; selection-color: white; outline: 0;
}
QTableView#tabela QHeaderView::section {
  background: #1f3b57; color: white; border: none; border-right: 1px solid #2b2b2b; padding: 4px 4px;
  font-weight: bold; font-size: 12px;
}
QMenu { background: #2b2b2b; color: white; border: none; padding: 2px; }
QMenu::item { padding: 5px 18px; }
QMenu::item:selected { background: #345d80; color: white; }
QMenu::separator { height: 1px; background: #444; margin: 3px 6px; }
QProgressBar { background: #4a4d50; border: none; border-radius: 3px; max-height: 8px; min-height: 8px; }
QProgressBar::chunk { background: #1f6aa5; border-radius: 3px; }
QCheckBox { color: #dce4ee; spacing: 6px; }
QFrame#cartao { background: #2b2b2b; border-radius: 8px; }
QScrollArea { background: transparent; border: none; }
)";

// Combo boxes have no rule in the style sheet, so their colours come from here.
QPalette paleta_escura() {
  QPalette p;
  const QColor fundo("#242424"), quadro("#2b2b2b"), texto("#dce4ee"), entrada("#343638"), azul("#1f6aa5");
  p.setColor(QPalette::Window, fundo);
  p.setColor(QPalette::WindowText, texto);
  p.setColor(QPalette::Base, entrada);
  p.setColor(QPalette::AlternateBase, quadro);
  p.setColor(QPalette::ToolTipBase, quadro);
  p.setColor(QPalette::ToolTipText, texto);
  p.setColor(QPalette::PlaceholderText, QColor("#8a8f94"));
  p.setColor(QPalette::Text, texto);
  p.setColor(QPalette::Button, QColor("#3a3d40"));
  p.setColor(QPalette::ButtonText, texto);
  p.setColor(QPalette::BrightText, QColor("#ff8a8a"));
  p.setColor(QPalette::Highlight, azul);
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor("#8ab4f8"));
  p.setColor(QPalette::Light, QColor("#4a4d50"));
  p.setColor(QPalette::Midlight, QColor("#3a3d40"));
  p.setColor(QPalette::Mid, QColor("#2b2b2b"));
  p.setColor(QPalette::Dark, QColor("#1a1a1a"));
  p.setColor(QPalette::Shadow, QColor("#111"));
  // setColor without a group writes the active, inactive and disabled groups alike, so the
  // disabled grey has to come after the general colours or it would be overwritten.
  for (auto papel : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, papel, QColor("#7d8894"));
  return p;
}

}  // namespace

void aplicar_aparencia(QApplication& app) {
  app.setStyle(QStyleFactory::create("Fusion"));
  app.setPalette(paleta_escura());
  // Option menus in the theme's blue, as its buttons.
  QPalette menus = paleta_escura();
  // Only the button role differs. The class palette is set after the general one because setting a
  // palette without a class name overrides the class-specific ones.
  menus.setColor(QPalette::Button, QColor("#1f6aa5"));
  app.setPalette(menus, "QComboBox");
  QFont fonte;
  // Segoe UI and its emoji on Windows; elsewhere the fonts Debian installs.
  fonte.setFamilies({"Segoe UI", "DejaVu Sans", "Liberation Sans", "Segoe UI Emoji", "Noto Color Emoji"});
  // A size in pixels, like the 12px of the table headers, does not vary with the screen's
  // points-to-pixels ratio.
  fonte.setPixelSize(13);
  app.setFont(fonte);
  app.setStyleSheet(FOLHA_ESTILO);

  // installTranslator takes no ownership, so the application is made the parent to keep the
  // translator alive. The load tries qtbase_pt_BR and then shorter names such as qtbase_pt; if
  // none is found, Qt's texts stay in English.
  auto* traducao = new QTranslator(&app);
  if (traducao->load(QLocale(QLocale::Portuguese, QLocale::Brazil), "qtbase", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(traducao);
}

}  // namespace oskel::gui
