/*
 * Gives the current time and turns time points into fixed local-time text, and one of those forms
 * back into a time point. Reading and replacing the clock take the same mutex, so threads may do
 * both at once. The writing functions differ only in their strftime pattern and share one helper,
 * which gets local time from the platform layer.
 */
#include "core/base/tempo.hpp"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "plataforma/plataforma.hpp"

namespace oskel::tempo {

namespace {

std::mutex trava_relogio;
std::function<Instante()> relogio_atual;

std::tm local(Instante t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  return plataforma::tempo_local(tt);
}

std::string formatar(Instante t, const char* formato) {
  std::tm tm = local(t);
  char buf[64];
  auto n = std::strftime(buf, sizeof buf, formato, &tm);
  return std::string(buf, n);
}

}  // namespace

Instante agora() {
  // A replacement clock runs with the lock held, so it must not call agora() or definir_relogio()
  // itself.
  std::lock_guard lk(trava_relogio);
  if (relogio_atual) return relogio_atual();
  return std::chrono::system_clock::now();
}

void definir_relogio(std::function<Instante()> relogio) {
  std::lock_guard lk(trava_relogio);
  relogio_atual = std::move(relogio);
}

std::string data_hora(Instante t) { return formatar(t, "%d/%m/%Y %H:%M"); }
std::string data_arquivo(Instante t) { return formatar(t, "%Y-%m-%d"); }
std::string iso8601(Instante t) { return formatar(t, "%Y-%m-%dT%H:%M:%S"); }
std::string data_hora_log(Instante t) { return formatar(t, "%Y-%m-%d %H:%M:%S"); }

std::optional<Instante> ler_data_hora(std::string_view s) {
  if (s.size() != 16 || s[2] != '/' || s[5] != '/' || s[10] != ' ' || s[13] != ':') return std::nullopt;
  auto num = [&](std::size_t a, std::size_t n) -> int {
    int v = 0;
    for (std::size_t i = a; i < a + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return -1;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  // A non-digit makes num return -1, which falls below each range checked next.
  int d = num(0, 2), m = num(3, 2), a = num(6, 4), h = num(11, 2), mi = num(14, 2);
  if (d < 1 || d > 31 || m < 1 || m > 12 || a < 1900 || h < 0 || h > 23 || mi < 0 || mi > 59) return std::nullopt;
  std::tm tm{};
  tm.tm_mday = d;
  tm.tm_mon = m - 1;
  tm.tm_year = a - 1900;
  tm.tm_hour = h;
  tm.tm_min = mi;
  // Leaves mktime to work out whether daylight saving applied at that date.
  tm.tm_isdst = -1;
  std::time_t tt = std::mktime(&tm);
  if (tt == static_cast<std::time_t>(-1)) return std::nullopt;
  return std::chrono::system_clock::from_time_t(tt);
}

}  // namespace oskel::tempo
