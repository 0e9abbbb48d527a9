#pragma once
// Network tests that need more than the loopback run in a child process inside a network
// namespace of its own, made by this test and gone with the child: nothing it sends can
// leave the machine. Needs root (or CAP_SYS_ADMIN); without it the test is skipped, and
// when CI is set it fails instead.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace oskel::teste {

inline constexpr int SEM_NAMESPACE = 77;

// Runs `corpo` in a forked child inside a fresh network namespace (only a loopback, down)
// and returns its exit code; SEM_NAMESPACE when the namespace could not be made.
inline int em_rede_isolada(const std::function<int()>& corpo) {
  pid_t pid = ::fork();
  if (pid < 0) return SEM_NAMESPACE;
  if (pid == 0) {
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(SEM_NAMESPACE);
    int codigo = 1;
    try {
      codigo = corpo();
    } catch (...) {
      codigo = 2;
    }
    ::_exit(codigo);
  }
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0) {
  }
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
}

// Shell commands run inside the current (isolated) namespace; false when one fails.
inline bool comandos(const std::string& script) {
  std::string c = "set -e\n" + script + "\n";
  return std::system(c.c_str()) == 0;
}

// A peer in a second namespace of its own: a child that listens on the given TCP ports
// (any address) and otherwise only waits. Configure its side with `dentro("ip ...")`; it
// is killed when this object goes away.
class Vizinho {
 public:
  explicit Vizinho(std::vector<int> portas_tcp = {}) {
    int tubo[2];
    if (::pipe(tubo) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      char ok = ::unshare(CLONE_NEWNET) == 0 ? '1' : '0';
      for (int p : portas_tcp) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(p));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0) ok = '0';
      }
      if (::write(tubo[1], &ok, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    char ok = '0';
    if (pid_ > 0 && ::read(tubo[0], &ok, 1) != 1) ok = '0';
    pronto_ = ok == '1';
    ::close(tubo[0]);
    ::close(tubo[1]);
  }
  ~Vizinho() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool pronto() const { return pronto_; }
  int pid() const { return pid_; }
  bool dentro(const std::string& comando) const {
    return comandos("nsenter -t " + std::to_string(pid_) + " -n sh -c '" + comando + "'");
  }

 private:
  int pid_ = -1;
  bool pronto_ = false;
};

// Inside the isolated namespace: a bridge carrying our own address (CIDR).
inline bool criar_ponte(const std::string& nosso_cidr) {
  return comandos("ip link set lo up\nip link add br0 type bridge\nip link set br0 up\nip addr add " + nosso_cidr +
                  " dev br0");
}

// Links the peer to the bridge by the veth pair number `n`, with this MAC and these
// addresses (CIDR, separated by blanks); `extra` runs inside the peer afterwards.
inline bool ligar(const Vizinho& v, int n, const std::string& mac, const std::string& enderecos,
                  const std::string& extra = "") {
  auto nosso = "vb" + std::to_string(n), dele = "vp" + std::to_string(n);
  if (!comandos("ip link add " + nosso + " type veth peer name " + dele + "\nip link set " + nosso +
                " master br0 up\nip link set " + dele + " netns " + std::to_string(v.pid())))
    return false;
  std::string c = "ip link set lo up; ip link set " + dele + " address " + mac + ";";
  std::size_t ini = 0;
  while (ini < enderecos.size()) {
    auto fim = enderecos.find(' ', ini);
    if (fim == std::string::npos) fim = enderecos.size();
    if (fim > ini) c += " ip addr add " + enderecos.substr(ini, fim - ini) + " dev " + dele + ";";
    ini = fim + 1;
  }
  c += " ip link set " + dele + " up; " + extra;
  return v.dentro(c);
}

// The verdict of an isolated test in the parent.
#define OSKEL_VEREDITO_ISOLADO(codigo)                                                     \
  do {                                                                                     \
    int c_ = (codigo);                                                                     \
    if (c_ == ::oskel::teste::SEM_NAMESPACE) {                                             \
      if (std::getenv("CI")) FAIL() << "namespaces de rede indisponíveis (CI exige root)"; \
      GTEST_SKIP() << "namespaces de rede indisponíveis (precisa de root)";                \
    }                                                                                      \
    EXPECT_EQ(c_, 0) << "a verificação dentro do namespace falhou no passo " << c_;        \
  } while (0)

}  // namespace oskel::teste
