// bench_dns_mudo [PORTA]: a DNS server that never answers, for scripts/bench.sh. It binds UDP
// and TCP on 127.0.0.1 (port 53 by default), reads every question and drops it, until killed.
// Run it inside the site's scanner namespace, with that namespace's resolv.conf naming it.
#include <asio.hpp>
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
  const auto porta = static_cast<unsigned short>(argc > 1 ? std::atoi(argv[1]) : 53);
  try {
    asio::io_context io;
    const asio::ip::address local = asio::ip::address_v4::loopback();
    asio::ip::udp::socket udp(io, {local, porta});
    // TCP listens and never accepts: a resolver that falls back to it waits as well.
    asio::ip::tcp::acceptor tcp(io, {local, porta});
    std::cout << "pronto" << std::endl;
    char buf[4096];
    for (;;) {
      asio::error_code ec;
      udp.receive(asio::buffer(buf), 0, ec);
    }
  } catch (const std::exception& e) {
    std::cerr << "bench_dns_mudo: " << e.what() << "\n";
    return 1;
  }
}
