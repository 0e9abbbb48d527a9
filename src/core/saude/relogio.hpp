#pragma once
// The cameras' and recorders' clocks: what a device says its time is — ONVIF's
// GetSystemDateAndTime (answered without a login, as the standard requires), the Intelbras/
// Dahua time CGI and Hikvision's ISAPI time, both with the login — and how far it is from
// this computer's clock. A drift over a minute is a finding: the recordings carry the
// device's time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oskel::relogio {

// Past this, a clock is wrong enough to be a finding.
inline constexpr std::int64_t DERIVA_MAXIMA_S = 60;

struct Hora {
  std::optional<std::int64_t> utc_s;    // the device's UTC time, seconds since 1970
  std::optional<std::int64_t> local_s;  // its local wall time, read as if it were UTC
  std::string fuso;                     // the time zone as the device names it
  std::optional<bool> ntp;              // whether it sets its clock by NTP
  std::string origem;                   // "ONVIF", "CGI" or "ISAPI"
};

// The SOAP request of GetSystemDateAndTime (no login).
std::string pedido_onvif();
// Its answer; nothing when it holds no date and time.
std::optional<Hora> ler_onvif(std::string_view xml);
// The Dahua/Intelbras answers: "result=2024-05-06 14:03:02" (local time) and, possibly empty,
// the NTP configuration (table.NTP.Enable, table.NTP.TimeZoneDesc...).
std::optional<Hora> ler_dahua(std::string_view hora, std::string_view ntp);
// Hikvision's /ISAPI/System/time: timeMode, localTime (with or without its offset), timeZone.
std::optional<Hora> ler_isapi(std::string_view xml);

struct Avaliacao {
  std::optional<std::int64_t> deriva_s;  // device minus this computer; negative: behind
  std::string texto;                     // "relógio certo", "relógio 7 min atrasado", ...
  bool achado = false;                   // worth telling the technician
  // The device's offset from UTC in minutes, when it gave both its UTC and its local time.
  std::optional<int> fuso_min;
};

// `agora_utc_s`: this computer's time; `deslocamento_local_s`: its offset from UTC (the
// device's local time is compared with this computer's when the device gives no UTC).
Avaliacao avaliar(const Hora& h, std::int64_t agora_utc_s, std::int64_t deslocamento_local_s);

// "7 min atrasado", "2 h 5 min adiantado", "3 dias atrasado" (whole units, rounded down).
std::string texto_deriva(std::int64_t deriva_s);
// "UTC-03:00".
std::string texto_fuso(int minutos);

namespace detalhe {
// Days from 1970-01-01 to the date; nothing for a date that does not exist.
std::optional<std::int64_t> dias(std::int64_t ano, int mes, int dia);
// Seconds since 1970 of a date and time read as UTC; nothing when a part is out of range.
std::optional<std::int64_t> segundos(std::int64_t ano, int mes, int dia, int hora, int minuto, int segundo);
// "2024-05-06 14:03:02", "2024-05-06T14:03:02", with an optional "Z" or "+hh:mm"/"-hh:mm":
// the wall time as seconds, and the offset in seconds when one was written.
struct DataHora {
  std::int64_t segundos = 0;
  std::optional<std::int64_t> deslocamento_s;
};
std::optional<DataHora> ler_data_hora(std::string_view s);
}  // namespace detalhe

}  // namespace oskel::relogio
