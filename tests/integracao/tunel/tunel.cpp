// oskel-tunel NS_A TUN_A NS_B TUN_B [--pronto ARQ]: joins two tun devices that already exist
// in two network namespaces of the simulated site (ip tuntap add ... mode tun), copying every
// packet of one to the other until SIGTERM: a point-to-point link without ARP, as a VPN
// gives. `--pronto` is written once both ends are attached.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

volatile sig_atomic_t parar = 0;

// Enters the namespace and attaches to its tun device; -1 on failure (said on stderr).
int abrir_ponta(const std::string& ns, const std::string& nome) {
  int n = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (n < 0 || ::setns(n, CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "oskel-tunel: namespace %s: %s\n", ns.c_str(), std::strerror(errno));
    return -1;
  }
  ::close(n);
  int fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
  ifreq pedido{};
  pedido.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(pedido.ifr_name, nome.c_str(), IFNAMSIZ - 1);
  if (fd < 0 || ::ioctl(fd, TUNSETIFF, &pedido) != 0) {
    std::fprintf(stderr, "oskel-tunel: %s em %s: %s\n", nome.c_str(), ns.c_str(), std::strerror(errno));
    return -1;
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && !(argc == 7 && std::string(argv[5]) == "--pronto")) {
    std::fprintf(stderr, "uso: oskel-tunel NS_A TUN_A NS_B TUN_B [--pronto ARQ]\n");
    return 2;
  }
  int pontas[2] = {abrir_ponta(argv[1], argv[2]), abrir_ponta(argv[3], argv[4])};
  if (pontas[0] < 0 || pontas[1] < 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = [](int) { parar = 1; };
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  if (argc == 7) std::ofstream(argv[6]) << "pronto\n";

  char pacote[65536];
  while (!parar) {
    pollfd p[2] = {{pontas[0], POLLIN, 0}, {pontas[1], POLLIN, 0}};
    if (::poll(p, 2, 500) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & POLLIN)) continue;
      ssize_t n = ::read(pontas[i], pacote, sizeof pacote);
      if (n <= 0) continue;
      // A packet the other end cannot take now is lost, as on any link.
      [[maybe_unused]] ssize_t escritos = ::write(pontas[1 - i], pacote, static_cast<std::size_t>(n));
    }
  }
  return 0;
}
