/*
 * Reads a device's clock from an ONVIF, Dahua or ISAPI answer and judges it against this
 * computer's time. The three readers fill the same Hora with UTC time, local time or both, in
 * seconds since 1970, and return nullopt when no time can be read. avaliar then checks date, drift
 * and time zone in that order and stops at the first problem. Calendar arithmetic is done here in
 * plain integers, so parsing does not depend on the machine's own time zone.
 */
#include "core/saude/relogio.hpp"

#include <charconv>
#include <cstdlib>

#include "core/base/texto.hpp"
#include "core/identificacao/fingerprint/anuncios.hpp"
#include "core/monitoramento/intelbras.hpp"
#include "core/saude/xml_simples.hpp"

namespace oskel::relogio {

namespace {

constexpr std::size_t TAMANHO_MAXIMO = 64 * 1024;
constexpr std::size_t FUSO_MAXIMO = 48;
constexpr std::int64_t MINUTO = 60, HORA = 3600, DIA = 86400;
// Beyond these years a clock is not slow or fast: its date was never set.
constexpr std::int64_t ANO_MINIMO = 2000, ANO_MAXIMO = 2100;

std::optional<std::int64_t> inteiro(std::string_view s) {
  s = std::string_view(s);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  std::int64_t v = 0;
  // The whole trimmed text must be a number of at most 12 characters; "07" gives 7, since
  // from_chars reads base 10 by default.
  if (s.empty() || s.size() > 12) return std::nullopt;
  auto [fim, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || fim != s.data() + s.size()) return std::nullopt;
  return v;
}

// <Date><Year/><Month/><Day/></Date><Time><Hour/><Minute/><Second/></Time> inside `xml`.
std::optional<std::int64_t> data_onvif(std::string_view xml) {
  auto data = xml_simples::elemento(xml, "Date");
  auto hora = xml_simples::elemento(xml, "Time");
  if (!data || !hora) return std::nullopt;
  auto a = inteiro(xml_simples::texto(*data, "Year")), m = inteiro(xml_simples::texto(*data, "Month")),
       d = inteiro(xml_simples::texto(*data, "Day")), h = inteiro(xml_simples::texto(*hora, "Hour")),
       mi = inteiro(xml_simples::texto(*hora, "Minute")), s = inteiro(xml_simples::texto(*hora, "Second"));
  // One missing part voids the whole time, as a guessed zero would look like a real drift. Ranges
  // are checked by segundos.
  if (!a || !m || !d || !h || !mi || !s) return std::nullopt;
  return detalhe::segundos(*a, static_cast<int>(*m), static_cast<int>(*d), static_cast<int>(*h), static_cast<int>(*mi),
                           static_cast<int>(*s));
}

std::string limpo(std::string_view s) { return fingerprint::detalhe::limpar_campo(s, FUSO_MAXIMO); }

std::string plural(std::int64_t n, const char* um, const char* varios) {
  return std::to_string(n) + " " + (n == 1 ? um : varios);
}

std::int64_t ano_de(std::int64_t s) {
  // The civil year of a time (Howard Hinnant's days-to-civil).
  std::int64_t z = (s >= 0 ? s / DIA : (s - DIA + 1) / DIA) + 719468;
  // Days are counted from 1 March of year 0, in eras of 400 years (146097 days), which puts the
  // leap day at the end of a year. For s = 0, z is 719468, era 4, doe 135080 and yoe 369.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  // mp counts months from March, so 10 is January. January and February belong to the next civil
  // year, hence the +1 below: 369 + 1600 + 1 = 1970.
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return yoe + era * 400 + (m <= 2 ? 1 : 0);
}

}  // namespace

namespace detalhe {

// Days from 1970-01-01 to a civil date, negative before it, or nullopt for a date that does not
// exist: 2024-02-29 is accepted, 2023-02-29 is not.
std::optional<std::int64_t> dias(std::int64_t a, int m, int d) {
  if (a < 1 || a > 99999 || m < 1 || m > 12 || d < 1) return std::nullopt;
  static constexpr int NO_MES[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool bissexto = (a % 4 == 0 && a % 100 != 0) || a % 400 == 0;
  if (d > NO_MES[m - 1] + (m == 2 && bissexto ? 1 : 0)) return std::nullopt;
  // January and February count as the end of the previous year, matching ano_de. As the year was
  // at least 1, it is still not negative and plain division gives the era.
  a -= m <= 2;
  const std::int64_t era = a / 400;
  const std::int64_t yoe = a - era * 400;
  // Day of the year counted from 1 March: 1 March gives 0 and 1 January gives (153 * 10 + 2) / 5 =
  // 306.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::optional<std::int64_t> segundos(std::int64_t a, int m, int d, int h, int mi, int s) {
  // Second 60 is allowed for leap seconds and counts as second 0 of the next minute.
  if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60) return std::nullopt;
  auto n = dias(a, m, d);
  if (!n) return std::nullopt;
  return *n * DIA + h * HORA + mi * MINUTO + s;
}

// The returned seconds are the clock reading as written. An offset in the text is reported beside
// it, not applied, so callers can derive both local and UTC time.
std::optional<DataHora> ler_data_hora(std::string_view t) {
  t = std::string_view(t);
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
    t.remove_suffix(1);
  // yyyy-m-d[ T]h:mm:ss, the parts of any width a firmware writes
  auto ate = [&](std::size_t& i, char sep) -> std::optional<std::int64_t> {
    std::size_t inicio = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    // At most 5 digits per part, which keeps the casts to int below in range.
    if (i == inicio || i - inicio > 5) return std::nullopt;
    auto v = inteiro(t.substr(inicio, i - inicio));
    // A separator is required and consumed; 0 marks the last part, after which the caller inspects
    // the next character itself.
    if (sep) {
      if (i >= t.size() || t[i] != sep) return std::nullopt;
      ++i;
    }
    return v;
  };
  std::size_t i = 0;
  // Each call advances i, so the parts must be read in this order; declarators in one declaration
  // are evaluated left to right.
  auto a = ate(i, '-'), m = ate(i, '-');
  auto d = ate(i, 0);
  if (!a || !m || !d || i >= t.size() || (t[i] != ' ' && t[i] != 'T')) return std::nullopt;
  ++i;
  auto h = ate(i, ':'), mi = ate(i, ':');
  auto s = ate(i, 0);
  if (!h || !mi || !s) return std::nullopt;
  if (i < t.size() && t[i] == '.') {  // fractions of a second
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
  }
  auto total = segundos(*a, static_cast<int>(*m), static_cast<int>(*d), static_cast<int>(*h), static_cast<int>(*mi),
                        static_cast<int>(*s));
  if (!total) return std::nullopt;
  DataHora r{*total, std::nullopt};
  auto resto = t.substr(i);
  if (resto == "Z" || resto == "z") {
    r.deslocamento_s = 0;
  } else if (resto.size() >= 3 && (resto[0] == '+' || resto[0] == '-')) {
    // The sign is kept apart so that it covers the minutes too: "-03:30" gives -(3 * 3600 + 30 *
    // 60) = -12600.
    const int sinal = resto[0] == '-' ? -1 : 1;
    auto hh = inteiro(resto.substr(1, 2));
    std::optional<std::int64_t> mm = 0;
    // Accepts "+05:30", "+0530" and "+05"; with hours alone the minutes stay 0.
    if (resto.size() > 3) mm = inteiro(resto.substr(resto[3] == ':' ? 4 : 3));
    if (!hh || !mm || *hh > 14 || *mm > 59) return std::nullopt;
    r.deslocamento_s = sinal * (*hh * HORA + *mm * MINUTO);
  } else if (!resto.empty()) {
    return std::nullopt;
  }
  return r;
}

}  // namespace detalhe

std::string pedido_onvif() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">"
         "<s:Body xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"><tds:GetSystemDateAndTime/></s:Body>"
         "</s:Envelope>";
}

std::optional<Hora> ler_onvif(std::string_view xml) {
  if (xml.size() > TAMANHO_MAXIMO) xml = xml.substr(0, TAMANHO_MAXIMO);
  auto sdt = xml_simples::elemento(xml, "SystemDateAndTime");
  if (!sdt) return std::nullopt;
  Hora h;
  h.origem = "ONVIF";
  if (auto utc = xml_simples::elemento(*sdt, "UTCDateTime")) h.utc_s = data_onvif(*utc);
  if (auto local = xml_simples::elemento(*sdt, "LocalDateTime")) h.local_s = data_onvif(*local);
  // Either time is enough to measure drift; both together also let avaliar work out the zone.
  if (!h.utc_s && !h.local_s) return std::nullopt;
  if (auto tz = xml_simples::elemento(*sdt, "TimeZone")) h.fuso = limpo(xml_simples::texto(*tz, "TZ"));
  auto tipo = texto_util::minusculas(xml_simples::texto(*sdt, "DateTimeType"));
  // Any other word leaves ntp at its default rather than guessing a mode.
  if (tipo == "ntp") h.ntp = true;
  if (tipo == "manual") h.ntp = false;
  return h;
}

std::optional<Hora> ler_dahua(std::string_view hora, std::string_view ntp) {
  if (hora.size() > TAMANHO_MAXIMO) hora = hora.substr(0, TAMANHO_MAXIMO);
  if (ntp.size() > TAMANHO_MAXIMO) ntp = ntp.substr(0, TAMANHO_MAXIMO);
  auto kv = intelbras::detalhe::kv(hora);
  auto it = kv.find("result");
  if (it == kv.end()) return std::nullopt;
  auto dh = detalhe::ler_data_hora(it->second);
  if (!dh) return std::nullopt;
  Hora h;
  h.origem = "CGI";
  // UTC is the written time minus its offset: 12:00 at -03:00 is 15:00 UTC. Without an offset the
  // reading is known just as local time.
  if (dh->deslocamento_s)
    h.utc_s = dh->segundos - *dh->deslocamento_s;
  else
    h.local_s = dh->segundos;
  auto cfg = intelbras::detalhe::kv(ntp);
  // The NTP answer is optional: missing keys leave ntp and fuso unset and the time is still
  // returned.
  if (auto e = cfg.find("table.NTP.Enable"); e != cfg.end()) {
    auto v = texto_util::minusculas(e->second);
    if (v == "true") h.ntp = true;
    if (v == "false") h.ntp = false;
  }
  if (auto f = cfg.find("table.NTP.TimeZoneDesc"); f != cfg.end()) h.fuso = limpo(f->second);
  return h;
}

std::optional<Hora> ler_isapi(std::string_view xml) {
  if (xml.size() > TAMANHO_MAXIMO) xml = xml.substr(0, TAMANHO_MAXIMO);
  auto tempo = xml_simples::elemento(xml, "Time");
  if (!tempo) return std::nullopt;
  auto dh = detalhe::ler_data_hora(xml_simples::texto(*tempo, "localTime"));
  if (!dh) return std::nullopt;
  Hora h;
  h.origem = "ISAPI";
  h.local_s = dh->segundos;
  // With an offset both times are filled, which is what makes the zone check in avaliar possible.
  if (dh->deslocamento_s) h.utc_s = dh->segundos - *dh->deslocamento_s;
  h.fuso = limpo(xml_simples::texto(*tempo, "timeZone"));
  auto modo = texto_util::minusculas(xml_simples::texto(*tempo, "timeMode"));
  if (modo == "ntp") h.ntp = true;
  if (modo == "manual") h.ntp = false;
  return h;
}

// Units are cut, not rounded: 90 gives "1 min adiantado" and -7500 gives "2 h 5 min atrasado".
// Hours run up to two days, so 172800 is the first value shown in days.
std::string texto_deriva(std::int64_t deriva_s) {
  const std::int64_t a = deriva_s < 0 ? -deriva_s : deriva_s;
  const char* lado = deriva_s < 0 ? " atrasado" : " adiantado";
  std::string quanto;
  if (a < MINUTO)
    quanto = plural(a, "s", "s");
  else if (a < HORA)
    quanto = std::to_string(a / MINUTO) + " min";
  else if (a < 2 * DIA) {
    quanto = std::to_string(a / HORA) + " h";
    if ((a % HORA) / MINUTO) quanto += " " + std::to_string((a % HORA) / MINUTO) + " min";
  } else {
    quanto = plural(a / DIA, "dia", "dias");
  }
  return quanto + lado;
}

std::string texto_fuso(int minutos) {
  const int a = minutos < 0 ? -minutos : minutos;
  char buf[16];
  // The sign is printed separately because a is absolute: -210 gives "UTC-03:30". The % 100 holds
  // the hours to two digits so the text fits the buffer.
  std::snprintf(buf, sizeof buf, "UTC%c%02d:%02d", minutos < 0 ? '-' : '+', a / 60 % 100, a % 60);
  return buf;
}

Avaliacao avaliar(const Hora& h, std::int64_t agora_utc_s, std::int64_t deslocamento_local_s) {
  Avaliacao r;
  std::optional<std::int64_t> hora_dispositivo;
  // UTC is preferred because drift measured on it is not affected by the device's zone.
  if (h.utc_s) {
    r.deriva_s = *h.utc_s - agora_utc_s;
    hora_dispositivo = *h.utc_s;
  } else if (h.local_s) {
    // With local time alone the device is assumed to share this computer's offset, so a wrong zone
    // shows up as drift.
    r.deriva_s = *h.local_s - (agora_utc_s + deslocamento_local_s);
    hora_dispositivo = *h.local_s - deslocamento_local_s;
  }
  if (h.utc_s && h.local_s) {
    // Offsets come in quarters of an hour.
    const std::int64_t bruto = *h.local_s - *h.utc_s;
    // Rounds to the nearest quarter hour, absorbing small differences between the two readings:
    // -10798 s becomes -12 quarters, or -180 minutes. Beyond 16 hours either way the zone is left
    // unknown.
    const std::int64_t quartos = (bruto + (bruto >= 0 ? 450 : -450)) / 900;
    if (quartos >= -64 && quartos <= 64) r.fuso_min = static_cast<int>(quartos * 15);
  }
  if (!r.deriva_s) {
    r.texto = "relógio não lido";
    return r;
  }
  const std::int64_t ano = ano_de(*hora_dispositivo);
  // Checked before drift, which would describe an unset date as thousands of days.
  if (ano < ANO_MINIMO || ano > ANO_MAXIMO) {
    r.texto = "relógio com a data errada (ano " + std::to_string(ano) + ")";
    r.achado = true;
    return r;
  }
  const std::int64_t a = *r.deriva_s < 0 ? -*r.deriva_s : *r.deriva_s;
  if (a > DERIVA_MAXIMA_S) {
    r.texto = "relógio " + texto_deriva(*r.deriva_s);
    r.achado = true;
    return r;
  }
  const int meu = static_cast<int>(deslocamento_local_s / MINUTO);
  // Reached once the drift is within the limit, so the clock is right and just the zone setting
  // differs; an unknown zone raises nothing.
  if (r.fuso_min && *r.fuso_min != meu) {
    r.texto = "fuso horário " + texto_fuso(*r.fuso_min) + ", diferente deste computador (" + texto_fuso(meu) + ")";
    r.achado = true;
    return r;
  }
  r.texto = "relógio certo";
  return r;
}

}  // namespace oskel::relogio
