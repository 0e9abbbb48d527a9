#pragma once
// The client/PDF tab: the installer's company (kept between runs in empresa.json) and the
// client or site, which head the documentation; the source of the devices; the PDF (drawn
// on a worker thread, archived in the open project) and the CSV export.
#include <QWidget>

#include <map>
#include <string>
#include <string_view>

#include "core/base/json_util.hpp"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace oskel::gui {

class App;

// The client map's keys in form order: the company's five, then the client's six.
inline constexpr std::string_view CAMPOS_EMPRESA[] = {"empresa", "cnpj", "telefone_empresa", "email_empresa", "logo"};
inline constexpr std::string_view CAMPOS_CLIENTE[] = {"nome", "endereco", "contato", "tecnico", "rede", "obs"};
// What empresa.json keeps.
inline constexpr std::string_view CAMPOS_ARQUIVO_EMPRESA[] = {"empresa", "cnpj",  "telefone_empresa",
                                                              "email_empresa", "logo", "tecnico"};

class AbaCliente : public QWidget {
  Q_OBJECT
 public:
  AbaCliente(App& app, QWidget* pai = nullptr);

  // The client map (`Cliente`): every field's current text, untrimmed.
  Json dados() const;
  // The network detected at start-up goes into "Rede / VLAN" when that is empty.
  void preencher_rede_se_vazia(const std::string& rede);
  // An opened project's client: the six client fields emptied, then its non-empty values.
  void definir_cliente(const Json& cliente);

  // empresa.json into the company fields (its non-empty values); failures change nothing.
  void carregar_dados_empresa();
  // The six kept fields, trimmed, into empresa.json; a failure is ignored.
  void salvar_dados_empresa();
  void escolher_logo();
  void remover_logo();
  void gerar_pdf();
  void exportar_csv();

  QLineEdit* campo(std::string_view chave) const;
  QRadioButton* opcao_fonte(std::string_view valor) const;
  QPushButton* botao_pdf() const { return pdf_; }
  QPushButton* botao_csv() const { return csv_; }

  // "rede_<client>.pdf": the trimmed client name with spaces as "_", or "cliente".
  static std::string nome_pdf(std::string_view cliente);

 private:
  App& app_;
  std::map<std::string, QLineEdit*, std::less<>> campos_;
  std::map<std::string, QRadioButton*, std::less<>> fontes_;
  QPushButton* pdf_ = nullptr;
  QPushButton* csv_ = nullptr;
};

}  // namespace oskel::gui
