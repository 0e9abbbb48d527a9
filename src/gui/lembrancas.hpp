#pragma once
// What the window remembers between runs, per user (QSettings: an INI file in the user's
// settings folder): its size, place and maximised state, the last target, mode and range,
// the tables' column widths, the open project, the client fields and the last folder of each
// file dialog. The first run finds nothing and opens as it always did.
#include <QByteArray>
#include <QString>
#include <QVariant>

namespace oskel::gui {

namespace lembrancas {

inline constexpr const char* ORGANIZACAO = "Oskel";
inline constexpr const char* PROGRAMA = "oskel-scanner";

QVariant ler(const QString& chave, const QVariant& padrao = {});
void gravar(const QString& chave, const QVariant& valor);
bool tem(const QString& chave);

// The folder the file dialog of that title last chose (empty: none yet), and remembering the
// file just chosen there.
QString pasta_do_dialogo(const QString& titulo);
void lembrar_escolha(const QString& titulo, const QString& arquivo);

}  // namespace lembrancas

}  // namespace oskel::gui
