// The JSON values' own small blocks (texts, objects, lists) from shared slots: intact when many
// threads make and free them at once, and reused once freed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "core/base/json_util.hpp"

namespace oskel {
namespace {

Json registro(int t, int k) {
  Json d = Json::object();
  d["ip"] = "198.51." + std::to_string(t) + "." + std::to_string(k % 256);
  d["fabricante"] = "Fabricante com um nome comprido " + std::to_string(k);
  d["vazio"] = "";
  d["portas"] = Json::array({80, k});
  d["motivos"] = Json::array({"um motivo", Json::object({{"aninhado", std::to_string(t)}})});
  return d;
}

TEST(ValoresJson, MuitasThreadsFazemELiberamSemSeMisturar) {
  constexpr int THREADS = 8, REGISTROS = 4000;
  std::vector<int> erros(THREADS, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([t, &erros] {
      for (int volta = 0; volta < 3; ++volta) {
        std::vector<Json> feitos;
        for (int k = 0; k < REGISTROS; ++k) feitos.push_back(registro(t, k));
        // Every other one freed while the others still hold theirs, then checked.
        for (int k = 0; k < REGISTROS; k += 2) feitos[static_cast<std::size_t>(k)] = nullptr;
        for (int k = 1; k < REGISTROS; k += 2)
          if (feitos[static_cast<std::size_t>(k)] != registro(t, k)) ++erros[static_cast<std::size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(erros, std::vector<int>(THREADS, 0));
}

TEST(ValoresJson, VagasLiberadasSaoUsadasDeNovo) {
  if (!detalhe::vaga_serve(sizeof(Json::string_t), alignof(Json::string_t)))
    GTEST_SKIP() << "sob o sanitizador os blocos vêm do malloc";
  auto fazer = [] {
    std::vector<Json> v;
    for (int k = 0; k < 50000; ++k) v.push_back(registro(0, k));
    return v;
  };
  { auto primeira = fazer(); }
  const auto paginas = detalhe::paginas_de_vagas();
  for (int volta = 0; volta < 3; ++volta) {
    auto de_novo = fazer();
    EXPECT_EQ(de_novo[49999]["fabricante"], "Fabricante com um nome comprido 49999");
  }
  EXPECT_EQ(detalhe::paginas_de_vagas(), paginas);
}

#ifndef _WIN32
// A child forked while another thread makes and frees values must find the slots free to use.
TEST(ValoresJson, FilhoBifurcadoNoMeioDeOutraThreadNaoTrava) {
  std::atomic<bool> parar{false};
  std::thread ocupada([&] {
    while (!parar) {
      Json d = registro(1, 2);
      d = nullptr;
    }
  });
  int travados = 0;
  for (int k = 0; k < 60; ++k) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Json d = registro(3, k);
      ::_exit(d["ip"] == "198.51.3." + std::to_string(k) ? 0 : 1);
    }
    int estado = 0;
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid, &estado, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > limite) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &estado, 0);
        ++travados;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (WIFEXITED(estado)) EXPECT_EQ(WEXITSTATUS(estado), 0);
  }
  parar = true;
  ocupada.join();
  EXPECT_EQ(travados, 0);
}
#endif

}  // namespace
}  // namespace oskel
