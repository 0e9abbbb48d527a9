/*
 * Keeps settings in a per-user INI file, opened afresh by each call, and builds on that a
 * remembered folder for each file dialog.
 */
#include "gui/lembrancas.hpp"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSettings>

namespace oskel::gui::lembrancas {

namespace {

QSettings abrir() { return QSettings(QSettings::IniFormat, QSettings::UserScope, ORGANIZACAO, PROGRAMA); }

// A dialog's title as a key of its own (titles hold spaces and accents).
QString chave_do_dialogo(const QString& titulo) {
  // The key depends on the exact title, so changing a dialog's title loses its remembered folder.
  return "pastas/" +
         QString::fromLatin1(QCryptographicHash::hash(titulo.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

}  // namespace

QVariant ler(const QString& chave, const QVariant& padrao) { return abrir().value(chave, padrao); }

void gravar(const QString& chave, const QVariant& valor) {
  auto s = abrir();
  s.setValue(chave, valor);
}

bool tem(const QString& chave) { return abrir().contains(chave); }

QString pasta_do_dialogo(const QString& titulo) {
  const auto pasta = ler(chave_do_dialogo(titulo)).toString();
  // A folder that no longer exists counts as not remembered.
  return !pasta.isEmpty() && QFileInfo(pasta).isDir() ? pasta : QString();
}

void lembrar_escolha(const QString& titulo, const QString& arquivo) {
  // An empty name, as a cancelled dialog gives, keeps the earlier folder.
  if (!arquivo.isEmpty()) gravar(chave_do_dialogo(titulo), QFileInfo(arquivo).absolutePath());
}

}  // namespace oskel::gui::lembrancas
