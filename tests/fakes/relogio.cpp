// The clocks of the simulated cameras and recorders: this machine's time moved by the
// device's own error, or a date the device was left at, as each maker's interface says it.
#include <chrono>
#include <cstdio>
#include <ctime>

#include "falso.hpp"

namespace oskel::falso {

namespace {

struct Partes {
  long long ano;
  int mes, dia, hora, minuto, segundo;
};

Partes partes_utc(long long t) {
  long long z = (t >= 0 ? t / 86400 : (t - 86399) / 86400) + 719468;
  long long resto = t - (z - 719468) * 86400;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d, static_cast<int>(resto / 3600), static_cast<int>(resto % 3600 / 60),
          static_cast<int>(resto % 60)};
}

long long dias_civis(long long a, int m, int d) {
  a -= m <= 2;
  const long long era = (a >= 0 ? a : a - 399) / 400;
  const long long yoe = a - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

std::string data_onvif(const Partes& p) {
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "<tt:Time><tt:Hour>%d</tt:Hour><tt:Minute>%d</tt:Minute><tt:Second>%d</tt:Second></tt:Time>"
                "<tt:Date><tt:Year>%lld</tt:Year><tt:Month>%d</tt:Month><tt:Day>%d</tt:Day></tt:Date>",
                p.hora, p.minuto, p.segundo, p.ano, p.mes, p.dia);
  return buf;
}

std::string iso(const Partes& p, char separador) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d%c%02d:%02d:%02d", p.ano, p.mes, p.dia, separador, p.hora, p.minuto,
                p.segundo);
  return buf;
}

}  // namespace

std::string corpo_hora(std::string_view tipo, const Json& cfg) {
  long long t =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  t += inteiro(cfg, "deslocamento_s").value_or(0);
  if (auto fixa = texto(cfg, "data"); fixa.size() >= 10) {
    long long a = 0;
    int m = 1, d = 1;
    std::sscanf(fixa.c_str(), "%lld-%d-%d", &a, &m, &d);
    t = dias_civis(a, m, d) * 86400;
  }
  // The device's offset from UTC (minutes) gives its local time; by default this machine's,
  // as the cameras of a site share the technician's zone.
  std::time_t agora = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&agora, &tm);
  const long long meu = (dias_civis(tm.tm_year + 1900LL, tm.tm_mon + 1, tm.tm_mday) * 86400 + tm.tm_hour * 3600 +
                         tm.tm_min * 60 + tm.tm_sec - t) /
                        60;
  const long long fuso_min = inteiro(cfg, "fuso_min").value_or(meu);
  const Partes utc = partes_utc(t), local = partes_utc(t + fuso_min * 60);
  const bool ntp = flag(cfg, "ntp");
  const std::string fuso = texto(cfg, "fuso");
  if (tipo == "dahua") return "result=" + iso(local, ' ') + "\r\n";
  if (tipo == "isapi") {
    char deslocamento[16];
    const long long a = fuso_min < 0 ? -fuso_min : fuso_min;
    std::snprintf(deslocamento, sizeof deslocamento, "%c%02lld:%02lld", fuso_min < 0 ? '-' : '+', a / 60, a % 60);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Time version=\"2.0\" "
           "xmlns=\"http://www.hikvision.com/ver20/XMLSchema\">\n<timeMode>" +
           std::string(ntp ? "NTP" : "manual") + "</timeMode>\n<localTime>" + iso(local, 'T') + deslocamento +
           "</localTime>\n<timeZone>" + (fuso.empty() ? std::string("CST+3:00:00") : fuso) + "</timeZone>\n</Time>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "
         "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
         "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"><SOAP-ENV:Body><tds:GetSystemDateAndTimeResponse>"
         "<tds:SystemDateAndTime><tt:DateTimeType>" +
         std::string(ntp ? "NTP" : "Manual") +
         "</tt:DateTimeType><tt:DaylightSavings>false</tt:DaylightSavings>"
         "<tt:TimeZone><tt:TZ>" +
         (fuso.empty() ? std::string("GMT+03:00") : fuso) + "</tt:TZ></tt:TimeZone><tt:UTCDateTime>" + data_onvif(utc) +
         "</tt:UTCDateTime><tt:LocalDateTime>" + data_onvif(local) +
         "</tt:LocalDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>"
         "</SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
}

}  // namespace oskel::falso
