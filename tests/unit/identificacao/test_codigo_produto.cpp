// The product-code extractor on what real devices send (the recorded answers of
// tests/integracao/corpus_real and the simulated site) and on what it must never take for a
// model: versions, web servers, operating systems, serials, UUIDs, names made from a MAC,
// generic DLNA strings.
#include "core/identificacao/codigo_produto.hpp"

#include <gtest/gtest.h>

namespace oskel::codigo_produto {
namespace {

TEST(CodigoProduto, ModelosNoTextoLivre) {
  struct Caso {
    const char* texto;
    const char* modelo;
  };
  const Caso casos[] = {
      // Recorded titles, realms, Server headers and greetings.
      {"WV-NS202A Network Camera", "WV-NS202A"},
      {"Brother MFC-L5900DW series", "MFC-L5900DW"},
      {"DS218 - Synology DiskStation", "DS218"},
      {"NETGEAR Router R6100", "R6100"},
      {"TP-LINK Wireless N Router WR841N", "WR841N"},
      {"DCS-932LB1_BC", "DCS-932L"},  // D-Link's hardware revision and a MAC byte after it
      {"Welcome to FLEXIDOME NDC-455-P 1.2.3.4 from 5.6.7.8", "NDC-455-P"},
      {"AXIS P1346 Network Camera 5.50beta3 (2014) ready", "P1346"},
      {"Linux,    UPnP/1.0 DCS-935L/1.0", "DCS-935L"},
      {"HP HTTP Server; HP Officejet 6500 E709n - CB057A; Serial Number: abc123; Rainbow Built:Sat Dec 13, 2008 "
       "10:58:21AM {abc123, ASIC id 0x00ffc2105}",
       "Officejet 6500 E709n"},
      {"FRITZ!Box 7590", "FRITZ!Box 7590"},
      // The simulated site.
      {"220 hAP ac2 FTP server (MikroTik 6.49.10) ready", "hAP ac2"},
      {"Grandstream GXP1625 1.0.11.23", "GXP1625"},
      {"HP HTTP Server; HP LaserJet MFP M428fdw - W1A30A; Serial Number: PHBBL12345; Built: Thu Ja", "M428fdw"},
      {"Archer C6", "Archer C6"},
      {"NAS-CONDOMINIO (DS220+)", "DS220+"},
      {"RBD52G-5HacD2HnD", "RBD52G-5HacD2HnD"},
      {"TL-WR841N", "TL-WR841N"},
  };
  for (const auto& c : casos) EXPECT_EQ(extrair(c.texto), c.modelo) << c.texto;
}

TEST(CodigoProduto, NadaOndeNaoHaModelo) {
  const char* casos[] = {
      // Web servers and their versions.
      "DNVRS-Webs", "Hikvision-Webs", "App-webs/", "webserver", "lighttpd/1.4.34", "nginx", "uc-httpd 1.0.0",
      "Boa/0.94.14rc21", "GoAhead-Webs", "mini_httpd/1.19 19dec2003", "thttpd/2.25b 29dec2003",
      "Apache/2.4.41 (Ubuntu)", "Microsoft-IIS/10.0", "Microsoft-HTTPAPI/2.0", "ZK Web Server", "Henry-WebServer",
      "Rtsp Server/3.0", "Uniview RTSP Server", "H264DVR 1.0", "RomPager/4.07 UPnP/1.0", "HP HTTP Server",
      // Operating systems, UPnP stacks and the like.
      "Linux/2.6.36, UPnP/1.0, Portable SDK for UPnP devices/1.6.19", "Linux/3.14.0 UPnP/1.0 IpBridge/1.9.0",
      "Unspecified, UPnP/1.0, Unspecified", "Embedded UPnP/1.0", "Cellvision UPnP/1.0",
      "Linux/4.9.206-axis8, UPnP/1.0, Portable SDK for UPnP devices/1.8.4",
      "Linux 4.4.180+ DLNADOC/1.50 UPnP/1.0 MiniDLNA/1.3.0", "RouterOS/6.49.10 UPnP/1.0 MikroTik UPnP/1.0",
      "RouterOS router configuration page", "Windows 10", "Synology/DSM/198.51.100.72",
      // Firmware versions and builds.
      "V5.7.3 build 220112", "version=4.001.0000005.0,build:2020-11-17", "1.06", "R1.0.0", "v2.800.0000000.16.R",
      // Serials, UUIDs, names made from a MAC.
      "serialNumber=4F07335PAZEEA9B", "Serial Number: abc123", "DS-2CD2143G2-I20220315AAWRJ81234567",
      "2150PDN123456", "uuid:2f402f80-da50-11e1-9b23-0017882476ff", "75802409-bccb-just-a-test-udn",
      "upnp-BasicDevice-1_0-74DA38807A08", "uuid:b0c554255b0e-0::upnp:rootdevice", "axis-accc8e790121",
      "HP3CD92B3C0060", "Chromecast-8d1f2c3b4a5e6f708192a3b4c5d6e7f8", "C07ZK1LJQ6L4",
      // Generic texts of the recorded pages and of DLNA servers.
      "TP-LINK IP-Camera", "hikvision", "Hanwha Techwin", "Web Viewer for Samsung DVR", "UniFi NVR: Software Portal",
      "Windows Media Connect compatible (MiniDLNA)", "Wireless Internet Camera", "D-Link ConnectedHome Gateway",
      "NAS-CONDOMINIO - Synology DiskStation", "220 JD FTP Server Ready", "220 (vsFTPd 3.0.3)", "LocalHost login:",
      "AC1200 Wireless MU-MIMO Gigabit Router", "2MP 1080P H.265+ IR30m PoE", "Canal 12", "CAM01", "Sala 204",
      "Casa 2024", "ESP32-CAM", "Web Client", "NETSurveillance WEB", "Opening...", ""};
  for (const char* c : casos) EXPECT_EQ(extrair(c), "") << c;
}

TEST(CodigoProduto, ValorDadoComoModelo) {
  struct Caso {
    const char* valor;
    bool modelo;
  };
  const Caso casos[] = {
      {"DS220+", true},
      {"FRITZ!Box 7590", true},
      {"DCH-G020", true},
      {"HP LaserJet MFP M428fdw", true},
      {"Chromecast Ultra", true},
      {"AppleTV11,1", true},
      {"NVR2X-4KS3", true},
      {"AD410", true},
      {"Archer C6", true},
      {"Windows Media Connect compatible (MiniDLNA)", false},
      {"RouterOS", false},
      {"Linux 4.4.180+", false},
      {"6.49.10", false},
      {"1.0", false},
      {"31", false},  // a family code some recorders put in deviceType
      {"avm", false},
      {"IP Camera", false},
      {"NVR", false},
      {"4F07335PAZEEA9B", false},
      {"2f402f80-da50-11e1-9b23-0017882476ff", false},
      {"B0C554255B0E", false},
      {"...", false},
      {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(eh_modelo(c.valor), c.modelo) << c.valor;
  EXPECT_TRUE(eh_software("Windows Media Connect compatible (MiniDLNA)"));
  EXPECT_TRUE(eh_software("RouterOS"));
  EXPECT_FALSE(eh_software("Android TV"));
  EXPECT_FALSE(eh_software("hAP ac2"));
  EXPECT_EQ(chave("dcs-935l"), "DCS935L");
}

}  // namespace
}  // namespace oskel::codigo_produto
