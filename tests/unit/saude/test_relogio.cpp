#include "core/saude/relogio.hpp"

#include <gtest/gtest.h>

namespace oskel::relogio {
namespace {

std::string onvif(const std::string& tipo, const std::string& tz, int ano, int mes, int dia, int h, int mi, int s,
                  const std::string& local = {}) {
  auto data = [](int a, int m, int d, int hh, int mm, int ss) {
    return "<tt:Time><tt:Hour>" + std::to_string(hh) + "</tt:Hour><tt:Minute>" + std::to_string(mm) +
           "</tt:Minute><tt:Second>" + std::to_string(ss) + "</tt:Second></tt:Time><tt:Date><tt:Year>" +
           std::to_string(a) + "</tt:Year><tt:Month>" + std::to_string(m) + "</tt:Month><tt:Day>" + std::to_string(d) +
           "</tt:Day></tt:Date>";
  };
  return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\">"
         "<SOAP-ENV:Body><tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime><tt:DateTimeType>" +
         tipo + "</tt:DateTimeType><tt:DaylightSavings>false</tt:DaylightSavings><tt:TimeZone><tt:TZ>" + tz +
         "</tt:TZ></tt:TimeZone><tt:UTCDateTime>" + data(ano, mes, dia, h, mi, s) + "</tt:UTCDateTime>" + local +
         "</tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

const std::int64_t AGORA = *detalhe::segundos(2024, 5, 6, 14, 10, 0);
constexpr std::int64_t BRASILIA = -3 * 3600;

TEST(Relogio, OnvifLidoEAvaliado) {
  auto h = ler_onvif(onvif("Manual", "GMT+03:00", 2024, 5, 6, 14, 3, 0));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->origem, "ONVIF");
  EXPECT_EQ(h->fuso, "GMT+03:00");
  EXPECT_EQ(h->ntp, false);
  auto a = avaliar(*h, AGORA, BRASILIA);
  EXPECT_EQ(a.deriva_s, -420);
  EXPECT_EQ(a.texto, "relógio 7 min atrasado");
  EXPECT_TRUE(a.achado);
  auto ntp = ler_onvif(onvif("NTP", "", 2024, 5, 6, 14, 10, 25));
  ASSERT_TRUE(ntp);
  EXPECT_EQ(ntp->ntp, true);
  auto certo = avaliar(*ntp, AGORA, BRASILIA);
  EXPECT_EQ(certo.texto, "relógio certo");
  EXPECT_FALSE(certo.achado);
}

TEST(Relogio, DatasAbsurdasSaoAchadoSemEstourar) {
  for (int ano : {1900, 1970, 9999}) {
    auto h = ler_onvif(onvif("Manual", "", ano, 1, 1, 0, 0, 0));
    ASSERT_TRUE(h) << ano;
    auto a = avaliar(*h, AGORA, BRASILIA);
    EXPECT_TRUE(a.achado) << ano;
    EXPECT_EQ(a.texto, "relógio com a data errada (ano " + std::to_string(ano) + ")");
  }
  // Parts out of range are no time at all.
  EXPECT_FALSE(ler_onvif(onvif("Manual", "", 2024, 2, 30, 0, 0, 0)));
  EXPECT_FALSE(ler_onvif(onvif("Manual", "", 2024, 13, 1, 0, 0, 0)));
  EXPECT_FALSE(ler_onvif(onvif("Manual", "", 2024, 1, 1, 25, 0, 0)));
  EXPECT_FALSE(ler_onvif("<Envelope><Body><Fault/></Body></Envelope>"));
  EXPECT_FALSE(ler_onvif("<SystemDateAndTime><UTCDateTime><Date><Year>99999999999999999999</Year></Date>"));
}

TEST(Relogio, FusoDiferenteComRelogioCerto) {
  // UTC right, local time eight hours ahead of UTC: the recordings show the wrong hour.
  const std::string local =
      "<tt:LocalDateTime><tt:Time><tt:Hour>22</tt:Hour><tt:Minute>10</tt:Minute><tt:Second>0</tt:Second></tt:Time>"
      "<tt:Date><tt:Year>2024</tt:Year><tt:Month>5</tt:Month><tt:Day>6</tt:Day></tt:Date></tt:LocalDateTime>";
  auto h = ler_onvif(onvif("Manual", "CST-8", 2024, 5, 6, 14, 10, 0, local));
  ASSERT_TRUE(h);
  auto a = avaliar(*h, AGORA, BRASILIA);
  EXPECT_EQ(a.fuso_min, 480);
  EXPECT_TRUE(a.achado);
  EXPECT_EQ(a.texto, "fuso horário UTC+08:00, diferente deste computador (UTC-03:00)");
}

TEST(Relogio, CgiDahuaEIsapi) {
  // Dahua gives its local time: compared with this computer's local time.
  auto d = ler_dahua("result=2024-5-6 11:12:30\r\n", "table.NTP.Enable=false\r\ntable.NTP.TimeZoneDesc=Brasilia\r\n");
  ASSERT_TRUE(d);
  EXPECT_FALSE(d->utc_s);
  EXPECT_EQ(d->fuso, "Brasilia");
  EXPECT_EQ(d->ntp, false);
  EXPECT_EQ(avaliar(*d, AGORA, BRASILIA).texto, "relógio 2 min adiantado");
  EXPECT_FALSE(ler_dahua("Error\r\nBad Request!\r\n", ""));
  auto i = ler_isapi(
      "<?xml version=\"1.0\"?><Time version=\"2.0\" xmlns=\"http://www.hikvision.com/ver20/XMLSchema\">"
      "<timeMode>NTP</timeMode><localTime>2024-05-06T11:10:00-03:00</localTime>"
      "<timeZone>CST+3:00:00</timeZone></Time>");
  ASSERT_TRUE(i);
  EXPECT_EQ(i->utc_s, AGORA);
  EXPECT_EQ(i->ntp, true);
  EXPECT_EQ(avaliar(*i, AGORA, BRASILIA).fuso_min, -180);
  EXPECT_FALSE(avaliar(*i, AGORA, BRASILIA).achado);
}

TEST(Relogio, DataHoraETextos) {
  struct Caso {
    std::string texto;
    bool le;
    std::optional<std::int64_t> desloc;
  };
  for (const auto& c : std::vector<Caso>{{"2024-05-06 14:03:02", true, std::nullopt},
                                         {"2024-05-06T14:03:02Z", true, 0},
                                         {"2024-05-06T14:03:02.123+05:30", true, 19800},
                                         {"2024-05-06T14:03:02-0300", true, -10800},
                                         {"2024-05-06", false, std::nullopt},
                                         {"2024-05-06 24:00:00", false, std::nullopt},
                                         {"2023-02-29 10:00:00", false, std::nullopt},
                                         {"2024-05-06 10:00:00 lixo", false, std::nullopt},
                                         {"", false, std::nullopt}}) {
    auto r = detalhe::ler_data_hora(c.texto);
    EXPECT_EQ(r.has_value(), c.le) << c.texto;
    if (r) {
      EXPECT_EQ(r->deslocamento_s, c.desloc) << c.texto;
    }
  }
  EXPECT_EQ(detalhe::dias(1970, 1, 1), 0);
  EXPECT_EQ(detalhe::dias(2000, 3, 1), 11017);
  EXPECT_EQ(texto_deriva(-420), "7 min atrasado");
  EXPECT_EQ(texto_deriva(61), "1 min adiantado");
  EXPECT_EQ(texto_deriva(3600 * 2 + 300), "2 h 5 min adiantado");
  EXPECT_EQ(texto_deriva(-86400 * 3), "3 dias atrasado");
  EXPECT_EQ(texto_fuso(-180), "UTC-03:00");
  EXPECT_EQ(texto_fuso(330), "UTC+05:30");
}

}  // namespace
}  // namespace oskel::relogio
