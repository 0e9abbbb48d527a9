#pragma once
// What the hub's tests share: a PostgreSQL server of their own (scripts/postgres_temporario.sh,
// started once per test process, a fresh database per test) and a fixture that runs the same
// test on SQLite and on PostgreSQL.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/texto.hpp"
#include "hub/armazem.hpp"
#include "plataforma/plataforma.hpp"
#include "suporte/pasta_temporaria.hpp"

namespace oskel::teste {

inline bool em_ci_hub() { return plataforma::ambiente("CI").has_value(); }

// The server, or why there is none.
class PostgresTemporario {
 public:
  static PostgresTemporario& global() {
    static PostgresTemporario p;
    return p;
  }
  bool disponivel() const { return !url_base_.empty(); }
  const std::string& motivo() const { return motivo_; }
  // A database nobody used yet.
  std::string novo_banco() {
    static std::atomic<int> n{0};
    auto nome = "t" + std::to_string(plataforma::id_processo()) + "_" + std::to_string(++n);
    auto r = plataforma::executar({script(), "criar", dir_.string(), nome}, std::chrono::seconds(60));
    if (r.codigo != 0) throw std::runtime_error("createdb falhou: " + r.erros);
    return texto_util::aparar(r.saida);
  }
  const std::filesystem::path& pasta() const { return dir_; }
  ~PostgresTemporario() {
    if (!dir_.empty()) plataforma::executar({script(), "parar", dir_.string()}, std::chrono::seconds(60));
  }

 private:
  static std::string script() { return std::string(OSKEL_FONTE) + "/scripts/postgres_temporario.sh"; }
  PostgresTemporario() {
    dir_ = std::filesystem::temp_directory_path() / ("oskel-pg-" + std::to_string(plataforma::id_processo()));
    auto r = plataforma::executar({script(), "iniciar", dir_.string()}, std::chrono::seconds(120));
    if (r.codigo != 0) {
      motivo_ = "PostgreSQL não iniciou: " + r.erros;
      if (r.codigo == 77) dir_.clear();
      return;
    }
    url_base_ = texto_util::aparar(r.saida);
  }
  std::filesystem::path dir_;
  std::string url_base_, motivo_;
};

// Each test of a suite derived from this runs once on SQLite and once on PostgreSQL
// (INSTANTIATE_TEST_SUITE_P(Bancos, Suite, ::testing::Values("sqlite", "postgresql"))).
class NosDoisBancos : public ::testing::TestWithParam<std::string> {
 protected:
  bool postgres() const { return GetParam() == "postgresql"; }
  // A new database's URL; the test is skipped (failed under CI) when PostgreSQL is missing.
  std::string novo_url() {
    if (!postgres()) return "sqlite:" + (tmp.caminho() / ("hub" + std::to_string(++bancos_) + ".db")).string();
    auto& pg = PostgresTemporario::global();
    if (!pg.disponivel()) {
      if (em_ci_hub()) ADD_FAILURE() << pg.motivo();
      return {};
    }
    return pg.novo_banco();
  }
  central::OpcoesArmazem opcoes_padrao() {
    central::OpcoesArmazem o;
    o.pasta_documentos = tmp.caminho() / "documentos";
    o.prefixo_chave = OSKEL_HUB_PREFIXO_CHAVE;
    return o;
  }
  // Also for a second "process" on the same database.
  std::unique_ptr<central::Armazem> abrir(const std::string& url, central::OpcoesArmazem o) {
    return std::make_unique<central::Armazem>(central::Banco::abrir(url, 2), std::move(o));
  }

  PastaTemporaria tmp;
  int bancos_ = 0;
};

inline std::string nome_do_banco(const ::testing::TestParamInfo<std::string>& i) { return i.param; }

}  // namespace oskel::teste

#define OSKEL_BANCO_OU_PULAR(url)                                                 \
  auto url = novo_url();                                                          \
  if (url.empty()) GTEST_SKIP() << "PostgreSQL indisponível: instale o pacote postgresql"
