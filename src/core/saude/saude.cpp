/*
 * Checks the cameras and recorders of a device list and writes what it finds into their records.
 * verificar picks the targets and runs one coroutine per target, which reads a recorder's
 * channels, the clock and then the video over RTSP, with what each step learns about the logins
 * passed on to the next. Results gather in Contexto, where alvos, logins and checagens share one
 * index, and the records are changed only after the engine has finished without being cancelled.
 * The recorders' channels are then crossed with the list, and the findings are sorted and
 * returned. resumo and the two documento functions turn the outcome into text and JSON.
 */
#include "core/saude/saude.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <map>
#include <random>
#include <set>

#include "core/base/mac_utils.hpp"
#include "core/base/tempo.hpp"
#include "core/base/texto.hpp"
#include "core/monitoramento/cliente_http.hpp"
#include "core/monitoramento/intelbras.hpp"
#include "core/rede/motor.hpp"
#include "core/rede/sondas.hpp"
#include "core/saude/gravacao.hpp"
#include "core/saude/relogio.hpp"
#include "core/saude/rtsp.hpp"
#include "core/saude/sdp.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::saude {

namespace {

using namespace std::chrono_literals;
using rede::Duracao;
using rede::Estado;
using rede::Relogio;

constexpr std::string_view USER_AGENT_HTTP = "CorvexaPro/saude";
constexpr std::string_view CAMINHO_ONVIF = "/onvif/device_service";
constexpr std::string_view REMOTOS = "/cgi-bin/configManager.cgi?action=getConfig&name=RemoteDevice";
constexpr std::string_view HORA_DAHUA = "/cgi-bin/global.cgi?action=getCurrentTime";
constexpr std::string_view NTP_DAHUA = "/cgi-bin/configManager.cgi?action=getConfig&name=NTP";
constexpr std::string_view CANAIS_ISAPI = "/ISAPI/ContentMgmt/InputProxy/channels";
constexpr std::string_view ESTADOS_ISAPI = "/ISAPI/ContentMgmt/InputProxy/channels/status";
constexpr std::string_view HORA_ISAPI = "/ISAPI/System/time";
constexpr std::size_t RESPOSTA_ONVIF_MAXIMA = 64 * 1024;
constexpr std::size_t SDP_MAXIMO = sdp::TAMANHO_MAXIMO;
constexpr long HTTP_RECUSADO = 401;

// ---- logins -------------------------------------------------------------------------------

struct Login {
  Credencial c;
  bool do_equipamento = false;  // the device's own stored login
};

// What one device has made of the logins so far (touched on the engine's thread only).
struct Logins {
  // The order is fixed once logins_do has built the list: recusados, aceito, Leitura and Conversa
  // refer to logins by their index in it.
  std::vector<Login> lista;
  std::set<std::size_t> recusados;
  std::optional<std::size_t> aceito;
  // The next login to try: the accepted one, else the first not refused.
  std::optional<std::size_t> proximo() const {
    // An accepted login wins without a look at recusados, so whoever records a refusal of it must
    // clear aceito too, or the same login would be offered again.
    if (aceito) return aceito;
    for (std::size_t i = 0; i < lista.size(); ++i)
      if (!recusados.count(i)) return i;
    return std::nullopt;
  }
  bool algum_recusado() const { return !recusados.empty(); }
};

// The device's own login is added first, so it is tried first and, when a general login is equal
// to it, the entry that survives keeps do_equipamento true. Logins without a user name are left
// out; an empty password is allowed.
Logins logins_do(const Dispositivo& d, const Opcoes& op) {
  Logins l;
  auto juntar = [&](Credencial c, bool proprio) {
    if (c.usuario.empty()) return;
    for (const auto& x : l.lista)
      if (x.c == c) return;
    l.lista.push_back({std::move(c), proprio});
  };
  juntar({texto_util::aparar(texto(d, "usuario")), texto(d, "senha")}, true);
  for (const auto& c : op.logins) juntar(c, false);
  return l;
}

// ---- what one device's checks found -------------------------------------------------------

struct Video {
  std::string resultado;  // one of the outcome texts
  std::string codec;
  std::optional<int> largura, altura;
  std::uint64_t bytes = 0;
  std::string caminho;
  // Tells a stream that exists but sent nothing from a path that never answered; a recorder's
  // channel becomes a finding only in the first case.
  bool respondeu_describe = false;  // an SDP came back (the stream exists)
};

struct CanalLido {
  gravacao::Canal canal;
  std::optional<Video> video;
};

struct Checagem {
  std::optional<Video> video;
  std::optional<relogio::Hora> hora;
  // This computer's time just after the device answered. The drift is measured against it and not
  // against the end of the run, which may come much later. Zero means that no time was noted.
  std::int64_t lida_em_utc = 0;
  std::optional<gravacao::Gravador> gravador;
  // One place per entry of gravador->canais, with the same index. A place stays empty when its
  // channel was not checked, and the whole vector stays empty when no channel check was started.
  std::vector<std::optional<Video>> videos_canais;
  // No channel check starts after this moment; one already running keeps its own time limit.
  Relogio::time_point fim_canais{};
  std::size_t canais_sem_conferir = 0;  // left when the recorder's time ran out
};

// The last three vectors belong together: alvos[k] is the position in dispositivos of the device
// whose logins and results are at k. Coroutines hold references into them across their waits, so
// none may grow or shrink while the engine runs.
struct Contexto {
  rede::Motor& motor;
  const Opcoes& op;
  std::vector<Dispositivo>& dispositivos;
  std::vector<std::size_t> alvos;
  std::vector<Logins> logins;  // per target
  std::vector<Checagem> checagens;
  std::size_t feitos = 0;
  std::mt19937_64 aleatorio{std::random_device{}()};
};

std::int64_t agora_utc() {
  return std::chrono::duration_cast<std::chrono::seconds>(tempo::agora().time_since_epoch()).count();
}

std::string porta_texto(const Dispositivo& d) {
  auto p = inteiro(d, "porta_web");
  return p ? ":" + std::to_string(*p) : std::string();
}

std::string base_http(const Dispositivo& d) {
  const bool https = texto(d, "esquema_web") == "https";
  return std::string(https ? "https://" : "http://") + texto(d, "ip") + porta_texto(d);
}

// The record's own port wins when it is between 1 and 65535. Otherwise 554 is preferred to 8554
// among the ports listed for the device, and 554 is also the answer when neither is listed.
int porta_rtsp(const Dispositivo& d) {
  if (auto propria = inteiro(d, "porta_rtsp"); propria && *propria > 0 && *propria < 65536)
    return static_cast<int>(*propria);
  auto p = portas(d);
  for (int candidata : {554, 8554})
    if (std::find(p.begin(), p.end(), candidata) != p.end()) return candidata;
  return 554;
}

// ---- RTSP ---------------------------------------------------------------------------------

// One RTSP conversation on one connection: requests with their answers, and the login.
class Conversa {
 public:
  Conversa(Contexto& ctx, std::string ip, int porta, Logins& logins, const Dispositivo& d, Relogio::time_point fim)
      : ctx_(ctx), ip_(std::move(ip)), porta_(porta), logins_(logins), d_(d), fim_(fim) {
    // Sixteen hexadecimal digits and the final zero byte. The one cnonce serves the whole
    // conversation, while nc_ rises with each Digest answer.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(ctx_.aleatorio()));
    cnonce_ = buf;
  }

  // Also used to connect again after the server has closed. Bytes left from the old connection are
  // dropped, or they would be read as the start of the new answer; the challenges and the chosen
  // login stay, so the next request can still be signed.
  asio::awaitable<bool> conectar() {
    auto [e, c] = co_await rede::abrir_conexao(ctx_.motor, ip_, porta_, ctx_.op.prazo_conexao);
    (void)e;
    con_ = std::move(c);
    pendente_.clear();
    co_return con_ != nullptr;
  }
  bool conectada() const { return con_ && !con_->fechada(); }
  rede::ConexaoTcp* conexao() { return con_.get(); }
  std::string& pendente() { return pendente_; }

  // Sends one request (with the login chosen, if any) and waits for its answer.
  asio::awaitable<std::optional<rtsp::Resposta>> trocar(std::string_view metodo, const std::string& url,
                                                        std::vector<std::string> extras) {
    if (auto a = autorizacao(metodo, url); !a.empty()) extras.push_back("Authorization: " + a);
    if (!conectada()) co_return std::nullopt;
    if (co_await con_->enviar(rtsp::pedido(metodo, url, cseq_++, extras), ctx_.op.prazo_resposta) != Estado::sucesso)
      co_return std::nullopt;
    // The wait ends at the earlier of the two limits: with 5 seconds per answer but only 2 left
    // for the device, it lasts 2.
    auto limite = std::min(Relogio::now() + ctx_.op.prazo_resposta, fim_);
    for (;;) {
      // The buffer is tried before anything is read, because the previous read may already have
      // brought this answer. Bytes beyond the answer stay in pendente_ for the next call.
      auto lido = rtsp::ler_resposta(pendente_, SDP_MAXIMO);
      if (lido.leitura == rtsp::Leitura::completa) {
        pendente_.erase(0, lido.consumidos);
        co_return std::move(lido.resposta);
      }
      if (lido.leitura != rtsp::Leitura::incompleta) {
        // After an unreadable or oversized answer nobody can tell where the next one begins, so
        // the connection is given up; checar_video opens a new one if it goes on.
        con_->fechar();
        co_return std::nullopt;
      }
      if (co_await con_->receber(pendente_, 16384, limite) != Estado::sucesso) {
        // What came before the close may still be a whole answer.
        auto ultimo = rtsp::ler_resposta(pendente_, SDP_MAXIMO);
        if (ultimo.leitura == rtsp::Leitura::completa) {
          pendente_.erase(0, ultimo.consumidos);
          co_return std::move(ultimo.resposta);
        }
        co_return std::nullopt;
      }
    }
  }

  // Sends one request whose answer the caller reads itself (PLAY: it comes in the stream).
  asio::awaitable<bool> enviar(std::string_view metodo, const std::string& url, std::vector<std::string> extras) {
    if (auto a = autorizacao(metodo, url); !a.empty()) extras.push_back("Authorization: " + a);
    if (!conectada()) co_return false;
    co_return co_await con_->enviar(rtsp::pedido(metodo, url, cseq_++, extras), ctx_.op.prazo_resposta) ==
        Estado::sucesso;
  }

  // A 401's challenges: the login to answer with next. False when none is left to try (or
  // the only way is Basic where it may not go).
  asio::awaitable<bool> escolher_login(const rtsp::Resposta& r) {
    // The new challenges replace the old ones, since a server may send a fresh nonce with each 401
    // and the answer has to use it.
    desafios_ = rtsp::ler_desafios(r.todos("www-authenticate"));
    for (;;) {
      // The caller must have put a refused login into recusados before calling, otherwise the same
      // one comes back here.
      auto i = logins_.proximo();
      if (!i) co_return false;
      // Digest sends a hash and not the password, so any login of the list may be used with it,
      // the general ones included.
      if (rtsp::desafio_digest(desafios_)) {
        usando_ = *i;
        basic_ = false;
        co_return true;
      }
      if (!rtsp::pede_basic(desafios_)) co_return false;
      // Basic puts the password on the wire in clear: only to the device it was stored for,
      // while its address answers with that MAC.
      const auto& login = logins_.lista[*i];
      const auto mac = mac_utils::limpar(texto(d_, "mac"));
      if (login.do_equipamento && !mac.empty()) {
        // The address is resolved again now, for at most 600 ms, because another device may have
        // taken it since the record was made. With no MAC in the record, or a different one on the
        // network, the password is not sent.
        auto agora = co_await rede::resolver_mac(ctx_.motor, ip_, 600ms);
        if (agora == mac) {
          usando_ = *i;
          basic_ = true;
          co_return true;
        }
      }
      // Remembered so that checar_video can report that a password was held back, which is a
      // different outcome from having none.
      basic_negado_ = true;
      co_return false;
    }
  }

  std::optional<std::size_t> usando() const { return usando_; }
  bool basic_negado() const { return basic_negado_; }
  void esquecer_login() { usando_.reset(); }

 private:
  std::string autorizacao(std::string_view metodo, const std::string& url) {
    // Until a 401 has led to a choice the request goes out without a login, and the server's
    // refusal brings the challenge that Digest needs.
    if (!usando_) return {};
    const auto& c = logins_.lista[*usando_].c;
    if (basic_) return rtsp::autorizacao_basic(c.usuario, c.senha);
    const auto* d = rtsp::desafio_digest(desafios_);
    return d ? rtsp::autorizacao_digest(*d, c.usuario, c.senha, metodo, url, cnonce_, ++nc_) : std::string();
  }

  Contexto& ctx_;
  std::string ip_;
  int porta_;
  // Shared with the device's other conversations: recorder channels checked side by side use the
  // same object, so a login refused in one is skipped in the others.
  Logins& logins_;
  const Dispositivo& d_;
  Relogio::time_point fim_;
  std::unique_ptr<rede::ConexaoTcp> con_;
  std::string pendente_;
  int cseq_ = 1;
  // From the latest 401. SETUP, PLAY and TEARDOWN are signed with the same challenge that opened
  // DESCRIBE.
  std::vector<rtsp::Desafio> desafios_;
  std::optional<std::size_t> usando_;
  bool basic_ = false;
  bool basic_negado_ = false;
  std::string cnonce_;
  unsigned nc_ = 0;
};

// The stream's bytes after PLAY, for at most prazo_play or bytes_video.
asio::awaitable<std::uint64_t> contar_video(Contexto& ctx, Conversa& c, std::string_view sobra, bool& play_ok) {
  // Channel 0 is the one checar_video asks for video in its Transport header; the two must change
  // together.
  rtsp::Desenquadrador d(0);
  // The read that brought the SETUP answer may have brought later bytes too; they come first in
  // the stream and may already hold the PLAY answer.
  d.alimentar(sobra);
  const auto fim = Relogio::now() + ctx.op.prazo_play;
  std::string bloco;
  while (!d.invalido() && d.bytes_video() < ctx.op.bytes_video && Relogio::now() < fim && c.conectada()) {
    bloco.clear();
    auto e = co_await c.conexao()->receber(bloco, 16384, fim);
    // Fed before the state is looked at, since a read that ends in a timeout or a close may still
    // have delivered bytes.
    d.alimentar(bloco);
    if (e != Estado::sucesso) break;
  }
  // The first answer in the stream is the one to PLAY, and any 2xx status passes: 200 / 100 is 2,
  // while 454 / 100 is 4. Without such an answer the result is zero even if packets were counted.
  play_ok = !d.respostas().empty() && d.respostas().front() / 100 == 2;
  co_return play_ok ? d.bytes_video() : 0;
}

// g++ 12 takes the frame's own sized delete of this coroutine for a mismatched one once it is
// inlined (a false positive: asio allocates and frees the frame itself).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Asks DESCRIBE for one path after another until one answers 200, then goes through SETUP, PLAY
// and TEARDOWN on that path and returns whatever came of it; later paths are not tried. The
// address and the paths are taken by value so that they live in the coroutine's frame, but logins
// and d must outlive it.
asio::awaitable<Video> checar_video(Contexto& ctx, std::string ip, int porta, std::vector<std::string> caminhos,
                                    Logins& logins, const Dispositivo& d) {
  Video v;
  const auto fim = Relogio::now() + ctx.op.prazo_dispositivo;
  Conversa c(ctx, ip, porta, logins, d, fim);
  if (!co_await c.conectar()) {
    v.resultado = RTSP_FECHADO;
    co_return v;
  }
  bool recusou = false, sem_login = false;
  for (const auto& caminho : caminhos) {
    if (Relogio::now() >= fim || ctx.motor.cancelado()) break;
    const auto url = rtsp::url(ip, porta, caminho);
    // A server may close the connection after an error answer, so each path makes sure of a
    // connection before its request.
    if (!c.conectada() && !co_await c.conectar()) break;
    const std::vector<std::string> aceitar = {"Accept: application/sdp"};
    auto r = co_await c.trocar("DESCRIBE", url, aceitar);
    // A 401 answered with each login still untried: a refusal is that login's end here.
    while (r && r->status == 401) {
      // The first 401 normally comes before any login was sent and refuses nothing. With logins A
      // and B the exchange is: no login, 401; A, 401, A is marked refused; B, 200.
      if (c.usando()) {
        logins.recusados.insert(*c.usando());
        // A login accepted earlier, by the recorder's CGI for instance, can still be refused here.
        // Without this reset proximo would return it again and the loop would not end.
        if (logins.aceito == c.usando()) logins.aceito.reset();
        c.esquecer_login();
        recusou = true;
      }
      if (!co_await c.escolher_login(*r)) {
        // Counts as having no login only when this conversation saw none refused and held none
        // back from Basic, so the three outcomes after the loop stay apart.
        sem_login = !recusou && !c.basic_negado();
        r.reset();
        break;
      }
      if (!c.conectada() && !co_await c.conectar()) break;
      r = co_await c.trocar("DESCRIBE", url, aceitar);
    }
    if (!r) {
      // A login problem would meet the next path as well, so the search ends. A mere silence or a
      // lost connection lets the next path have its turn.
      if (recusou || sem_login || c.basic_negado()) break;
      continue;
    }
    if (c.usando()) logins.aceito = c.usando();
    if (r->status != 200) continue;
    v.caminho = caminho;
    v.respondeu_describe = true;
    auto s = sdp::ler(r->corpo);
    // The pointer goes into s, which therefore has to stay alive until the control address has
    // been built from it.
    const sdp::Midia* m = s ? sdp::video(*s) : nullptr;
    if (!m) {
      v.resultado = SEM_VIDEO;
      co_return v;
    }
    v.codec = sdp::nome_codec(m->codificacao);
    v.largura = m->largura;
    v.altura = m->altura;
    // Control addresses in the SDP may be relative; they are resolved against Content-Base when
    // the server sends it and otherwise against the address that was asked.
    auto base = r->cabecalho("content-base");
    if (base.empty()) base = url;
    // Asks for the media inside this same TCP connection: RTP on channel 0, which is counted, and
    // RTCP on channel 1, which is not.
    const std::vector<std::string> transporte = {"Transport: RTP/AVP/TCP;unicast;interleaved=0-1"};
    const auto url_setup = sdp::url_controle(base, m->controle);
    auto setup = co_await c.trocar("SETUP", url_setup, transporte);
    if (!setup || setup->status != 200) {
      v.resultado = SEM_VIDEO;
      co_return v;
    }
    const auto sessao = rtsp::sessao(setup->cabecalho("session"));
    std::vector<std::string> extras = {"Range: npt=0.000-"};
    if (!sessao.empty()) extras.push_back("Session: " + sessao);
    // SETUP used the video track's control address; PLAY and TEARDOWN use the one of the whole
    // session.
    const auto url_play = sdp::url_controle(base, s->controle);
    // Sent without waiting for the answer, because video frames can arrive mixed with it and
    // trocar would take a frame for an invalid answer. contar_video reads both.
    if (!co_await c.enviar("PLAY", url_play, extras)) {
      v.resultado = SEM_VIDEO;
      co_return v;
    }
    bool play_ok = false;
    // What is already buffered moves to the counter, and the conversation's own buffer is emptied
    // so that the bytes are not read twice.
    std::string sobra = std::move(c.pendente());
    c.pendente().clear();
    v.bytes = co_await contar_video(ctx, c, sobra, play_ok);
    if (c.conectada()) {
      std::vector<std::string> fim_sessao;
      if (!sessao.empty()) fim_sessao.push_back("Session: " + sessao);
      // Ends the session on the server. Its answer is not awaited and a failure changes nothing,
      // since the count is already made.
      co_await c.enviar("TEARDOWN", url_play, fim_sessao);
    }
    v.resultado = v.bytes > 0 ? VIDEO_OK : SEM_VIDEO;
    co_return v;
  }
  // A refusal outweighs the other reasons, even when a later login was held back. What remains,
  // such as paths that all answered 404, is reported as no video.
  if (recusou)
    v.resultado = SENHA_RECUSADA;
  else if (sem_login)
    v.resultado = SEM_SENHA;
  else if (c.basic_negado())
    v.resultado = SENHA_NAO_ENVIADA;
  else
    v.resultado = SEM_VIDEO;
  co_return v;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// ---- clocks --------------------------------------------------------------------------------

// ONVIF's GetSystemDateAndTime on the web port (else 80), no login.
asio::awaitable<std::optional<relogio::Hora>> hora_onvif(Contexto& ctx, const Dispositivo& d, std::int64_t& lida_em) {
  const auto ip = texto(d, "ip");
  int porta = static_cast<int>(inteiro(d, "porta_web").value_or(80));
  // The request goes out as plain HTTP over a bare TCP connection, which a TLS port would not
  // understand, so for an https device port 80 is tried.
  if (texto(d, "esquema_web") == "https") porta = 80;
  const auto corpo = relogio::pedido_onvif();
  const std::string pedido =
      "POST " + std::string(CAMINHO_ONVIF) + " HTTP/1.1\r\nHost: " + ip +
      "\r\nUser-Agent: " + std::string(USER_AGENT_HTTP) +
      "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " + std::to_string(corpo.size()) +
      "\r\nConnection: close\r\n\r\n" + corpo;
  auto r = co_await rede::trocar_tcp(ctx.motor, ip, porta,
                                     rede::PedidoTcp()
                                         .enviar(pedido)
                                         .limite(RESPOSTA_ONVIF_MAXIMA)
                                         .com_prazo(ctx.op.prazo_resposta)
                                         .com_prazo_total(ctx.op.prazo_resposta));
  // Noted before the answer is parsed, so that the time spent on parsing does not enter the drift.
  lida_em = agora_utc();
  if (!r.conectou || r.dados.empty()) co_return std::nullopt;
  const auto& t = r.dados;
  // In "HTTP/1.1 200 OK" the status takes characters 9 to 11, hence at least 12 characters before
  // it is cut out.
  if (!texto_util::comeca_com(t, "HTTP/1.") || t.size() < 12 || t.substr(9, 3) != "200") co_return std::nullopt;
  auto corpo_resposta = t.find("\r\n\r\n");
  if (corpo_resposta == std::string::npos) co_return std::nullopt;
  co_return relogio::ler_onvif(std::string_view(t).substr(corpo_resposta + 4));
}

// sem_suporte means that the device answered, but with neither 200 nor 401: the login was not
// refused, the page was simply not delivered.
enum class Desfecho { aceito, recusado, sem_resposta, sem_suporte };

// The device's own stored login may go by Basic over plain HTTP to the device of its MAC
// (the HTTP client checks the address's MAC when it asks); any other login only by Digest.
void basic_para(cliente_http::Pedido& p, const Login& l, const Dispositivo& d) {
  if (l.do_equipamento) p.basic_em_claro_para_mac = mac_utils::limpar(texto(d, "mac"));
}
void basic_para_gravador(intelbras::GravadorIntelbras& g, const Login& l, const Dispositivo& d) {
  if (l.do_equipamento) g.permitir_basic_para(mac_utils::limpar(texto(d, "mac")));
}

// An authenticated GET; 401 is a refusal of the login.
struct Http {
  Desfecho desfecho = Desfecho::sem_resposta;
  std::string corpo;
};

// Blocks until the answer or the timeout, so it has to run inside rede::em_bloqueio and not on the
// engine's thread. When nothing answers, the result keeps its initial sem_resposta.
Http pedir_http(const Dispositivo& d, std::string_view caminho, const Login& l, double timeout) {
  cliente_http::Pedido p;
  p.url = base_http(d) + std::string(caminho);
  p.user_agent = std::string(USER_AGENT_HTTP);
  p.timeout = timeout;
  p.usuario = l.c.usuario;
  p.senha = l.c.senha;
  p.verificar_tls = false;
  p.sem_proxy = true;
  p.limite_corpo = 512 * 1024;
  basic_para(p, l, d);
  auto r = cliente_http::executar(p);
  Http h;
  if (!r.respondeu) return h;
  if (r.status == HTTP_RECUSADO) {
    h.desfecho = Desfecho::recusado;
  } else if (r.status == 200) {
    h.desfecho = Desfecho::aceito;
    h.corpo = std::move(r.corpo);
  } else {
    h.desfecho = Desfecho::sem_suporte;
  }
  return h;
}

// What a blocking job found with the logins it was given (index into the device's list).
struct Leitura {
  Desfecho desfecho = Desfecho::sem_resposta;
  std::optional<std::size_t> aceito;
  // The logins refused on the way to this outcome, reported even when a later one was accepted, so
  // that guardar can spare the following steps from trying them again.
  std::vector<std::size_t> recusados;
  std::vector<gravacao::Canal> canais;
  std::optional<relogio::Hora> hora;
  std::int64_t lida_em = 0;
};

// Tries the logins in turn with `tentar` (which reads everything it wants with the first one
// accepted); a refusal moves to the next, silence ends it.
template <class F>
Leitura com_logins(const Logins& logins, F tentar) {
  Leitura r;
  for (std::size_t i = 0; i < logins.lista.size(); ++i) {
    if (logins.recusados.count(i)) continue;
    // Once a login is known to work, the others are not tried, even if this one now fails.
    if (logins.aceito && *logins.aceito != i) continue;
    // A fresh result for each login, so nothing read before a refusal mixes with what the next
    // login brings. If login 0 is refused and login 1 accepted, the result has recusados {0} and
    // aceito 1.
    Leitura t;
    t.desfecho = tentar(logins.lista[i], t);
    if (t.desfecho == Desfecho::recusado) {
      r.recusados.push_back(i);
      r.desfecho = Desfecho::recusado;
      continue;
    }
    t.recusados = r.recusados;
    if (t.desfecho == Desfecho::aceito) t.aceito = i;
    return t;
  }
  // Reached when each login tried was refused, or when there was none to try; the outcome is then
  // recusado or the initial sem_resposta.
  return r;
}

Leitura ler_dahua(const Dispositivo& d, const Logins& logins, double timeout, bool gravador, bool hora) {
  return com_logins(logins, [&](const Login& l, Leitura& r) {
    const bool https = texto(d, "esquema_web") == "https";
    try {
      intelbras::GravadorIntelbras g(texto(d, "ip"), l.c.usuario, l.c.senha, d.value("porta_web", Json()), https,
                                     timeout);
      basic_para_gravador(g, l, d);
      try {
        g.info();
      } catch (const intelbras::ErroGravador& e) {
        // Only the client's own 401 error counts against the login. Any other failure is treated
        // as silence, which makes com_logins stop without marking the login refused.
        return std::string_view(e.what()) == intelbras::ERRO_401 ? Desfecho::recusado : Desfecho::sem_resposta;
      }
      // A page the recorder does not offer becomes an empty map, so the channels are still built
      // from the pages that did answer.
      auto opcional = [&](std::string_view caminho) {
        try {
          return g.pedir_opcional(caminho);
        } catch (const intelbras::ErroGravador&) {
          return std::map<std::string, std::string>();
        }
      };
      if (gravador) {
        r.canais = gravacao::ler_dahua(opcional(REMOTOS), opcional(intelbras::caminhos::CAMERAS),
                                       opcional(intelbras::caminhos::ESTADOS), opcional(intelbras::caminhos::TITULOS));
      }
      if (hora) {
        try {
          auto atual = g.pedir(HORA_DAHUA);
          // Taken between the two requests: the time has been read, and the wait for the NTP page
          // must not count as drift.
          r.lida_em = agora_utc();
          std::string ntp;
          try {
            ntp = g.pedir(NTP_DAHUA);
          } catch (const intelbras::ErroGravador&) {
          }
          r.hora = relogio::ler_dahua(atual, ntp);
        } catch (const intelbras::ErroGravador&) {
        }
      }
      // Accepted even when the clock or some pages could not be read, because info() has already
      // proved the login.
      return Desfecho::aceito;
    } catch (const std::exception&) {
      return Desfecho::sem_resposta;  // a port the client cannot use
    }
  });
}

Leitura ler_hikvision(const Dispositivo& d, const Logins& logins, double timeout, bool gravador, bool hora) {
  return com_logins(logins, [&](const Login& l, Leitura& r) {
    // The first request tells the login apart: channels for a recorder, the time otherwise.
    auto primeiro = pedir_http(d, gravador ? CANAIS_ISAPI : HORA_ISAPI, l, timeout);
    // sem_suporte goes on from here: a recorder without the channel list may still give its time.
    if (primeiro.desfecho == Desfecho::recusado || primeiro.desfecho == Desfecho::sem_resposta)
      return primeiro.desfecho;
    if (gravador) {
      if (primeiro.desfecho == Desfecho::aceito) {
        auto estados = pedir_http(d, ESTADOS_ISAPI, l, timeout);
        // If the status request fails its body is empty, and the channels are read from the list
        // alone.
        r.canais = gravacao::ler_isapi(primeiro.corpo, estados.corpo);
      }
      if (hora) {
        auto h = pedir_http(d, HORA_ISAPI, l, timeout);
        r.lida_em = agora_utc();
        if (h.desfecho == Desfecho::aceito) r.hora = relogio::ler_isapi(h.corpo);
      }
      return primeiro.desfecho == Desfecho::aceito ? Desfecho::aceito : Desfecho::sem_suporte;
    }
    r.lida_em = agora_utc();
    if (primeiro.desfecho == Desfecho::aceito) r.hora = relogio::ler_isapi(primeiro.corpo);
    return primeiro.desfecho;
  });
}

// Runs on the engine's thread after the blocking job, which worked on a copy of the logins. An
// accepted login is kept when the job found none.
void guardar(Logins& logins, const Leitura& l) {
  for (auto i : l.recusados) logins.recusados.insert(i);
  if (l.aceito) logins.aceito = l.aceito;
}

std::string texto_leitura(const Leitura& l, const Logins& logins) {
  switch (l.desfecho) {
    case Desfecho::aceito:
      // This exact text is compared in checar_dispositivo and in verificar to tell that the
      // recorder was read, so it must be changed in the three places together.
      return "ok";
    case Desfecho::recusado:
      return std::string(SENHA_RECUSADA);
    case Desfecho::sem_suporte:
      return "modelo sem suporte à consulta dos canais";
    case Desfecho::sem_resposta:
      break;
  }
  if (logins.lista.empty()) return std::string(SEM_SENHA);
  return "sem resposta";
}

// ---- one device ---------------------------------------------------------------------------

asio::awaitable<void> checar_canal(Contexto& ctx, std::size_t k, std::size_t n) {
  auto& ch = ctx.checagens[k];
  const auto& d = ctx.dispositivos[ctx.alvos[k]];
  const auto& canal = ch.gravador->canais[n];
  // Empty for a family whose channel addresses are not known and for a channel number below 1;
  // such a channel is skipped and not counted as left unchecked.
  const auto caminho = rtsp::caminho_canal(ch.gravador->familia, canal.canal);
  // A channel the recorder itself says is down has its finding already.
  if (caminho.empty() || canal.conectado == std::optional<bool>(false)) co_return;
  // The recorder's time is looked at before each channel starts, so channels that run out of it
  // are counted here and reported together as one finding.
  if (Relogio::now() >= ch.fim_canais || ctx.motor.cancelado()) {
    ++ch.canais_sem_conferir;
    co_return;
  }
  std::vector<std::string> so_este = {caminho};
  // Asks the recorder's own address and not the camera's: what is tested is the video as the
  // recorder delivers it.
  ch.videos_canais[n] = co_await checar_video(ctx, texto(d, "ip"), porta_rtsp(d), so_este, ctx.logins[k], d);
}

asio::awaitable<void> checar_dispositivo(Contexto& ctx, std::size_t k) {
  const std::size_t i = ctx.alvos[k];
  const auto& d = ctx.dispositivos[i];
  auto& ch = ctx.checagens[k];
  auto& logins = ctx.logins[k];
  const auto fam = detalhe::familia(d);
  const bool gravador = gravacao::eh_gravador(d);
  const bool camera = gravacao::eh_camera(d);
  const bool cgi = fam == "intelbras" || fam == "hikvision";
  const double timeout = ctx.op.timeout_http;

  // The recorder's channels first: their login is then known for its streams and clock.
  if (gravador && cgi) {
    gravacao::Gravador g;
    g.indice = i;
    g.nome = gravacao::nome_do(d);
    g.familia = fam;
    if (logins.lista.empty()) {
      g.leitura = std::string(SEM_SENHA);
    } else {
      // Named, then moved in: a lambda temporary inside the co_await is destroyed twice by g++ 12.
      auto ler = [&d, copia = logins, timeout, hik = fam == "hikvision"] {
        return hik ? ler_hikvision(d, copia, timeout, true, false) : ler_dahua(d, copia, timeout, true, false);
      };
      auto l = co_await rede::em_bloqueio(ctx.motor, std::move(ler));
      guardar(logins, l);
      g.leitura = texto_leitura(l, logins);
      g.canais = std::move(l.canais);
    }
    // Stored even when the reading failed, so that the record tells why there are no channels.
    ch.gravador = std::move(g);
  }

  // The clock: ONVIF without a login, else the maker's CGI with one.
  std::int64_t lida_em = 0;
  ch.hora = co_await hora_onvif(ctx, d, lida_em);
  ch.lida_em_utc = lida_em;
  // Asked only when ONVIF gave no time and some login is still left; a recorder whose logins were
  // all refused above is not asked again.
  if (!ch.hora && cgi && logins.proximo() && !ctx.motor.cancelado()) {
    auto ler = [&d, copia = logins, timeout, hik = fam == "hikvision"] {
      return hik ? ler_hikvision(d, copia, timeout, false, true) : ler_dahua(d, copia, timeout, false, true);
    };
    auto l = co_await rede::em_bloqueio(ctx.motor, std::move(ler));
    guardar(logins, l);
    ch.hora = l.hora;
    ch.lida_em_utc = l.lida_em;
  }

  if (camera && !ctx.motor.cancelado()) {
    auto caminhos = rtsp::caminhos(fam);
    ch.video = co_await checar_video(ctx, texto(d, "ip"), porta_rtsp(d), caminhos, logins, d);
  }

  if (ch.gravador && ch.gravador->leitura == "ok" && !ch.gravador->canais.empty() && !ctx.motor.cancelado()) {
    // Given its full size before the parallel checks start, so each one writes into its own place
    // and none moves the others.
    ch.videos_canais.assign(ch.gravador->canais.size(), std::nullopt);
    ch.fim_canais = Relogio::now() + ctx.op.prazo_gravador;
    co_await rede::em_paralelo(ctx.motor, ch.gravador->canais.size(), ctx.op.canais_em_paralelo,
                               [&ctx, k](std::size_t n) { return checar_canal(ctx, k, n); });
  }
  // Counts devices in the order they finish, which need not be the order of the list.
  ++ctx.feitos;
  if (ctx.op.progresso)
    ctx.op.progresso(ctx.feitos, ctx.alvos.size(),
                     "Saúde do sítio: " + std::to_string(ctx.feitos) + " de " + std::to_string(ctx.alvos.size()) +
                         " equipamento(s) conferido(s)");
}

asio::awaitable<void> checar_todos(Contexto& ctx) {
  co_await rede::em_paralelo(ctx.motor, ctx.alvos.size(), ctx.op.em_paralelo,
                             [&ctx](std::size_t k) { return checar_dispositivo(ctx, k); });
}

// ---- what goes into the records -----------------------------------------------------------

Json video_json(const Video& v) {
  // The outcome, its text and the byte count are always present; codec, size and path appear only
  // when known, so a reader must allow for their absence.
  Json j = {{"resultado", v.resultado}, {"texto", detalhe::texto_video(v.resultado, v.codec, v.largura, v.altura)}};
  if (!v.codec.empty()) j["codec"] = v.codec;
  if (v.largura) j["largura"] = *v.largura;
  if (v.altura) j["altura"] = *v.altura;
  if (!v.caminho.empty()) j["caminho"] = v.caminho;
  j["bytes_video"] = v.bytes;
  return j;
}

Json achado_json(const std::string& tipo, const std::string& gravidade, const std::string& texto_achado,
                 const Dispositivo& d, const std::string& gravador = {}, int canal = 0, const std::string& titulo = {},
                 const std::string& ip = {}) {
  Json a = {{"tipo", tipo}, {"gravidade", gravidade}, {"texto", texto_achado}};
  // A channel's finding can carry the address of the camera behind it, while chave still points to
  // the device given in d.
  a["ip"] = ip.empty() ? texto(d, "ip") : ip;
  a["chave"] = dispositivo::chave_grupo(d);
  if (!gravador.empty()) a["gravador"] = gravador;
  if (canal) a["canal"] = canal;
  if (!titulo.empty()) a["titulo"] = titulo;
  return a;
}

// The sort key of the findings: "alta" comes first and any other gravity after it. The sorts are
// stable, so findings of equal weight keep their order.
int peso(const Json& a) { return texto(a, "gravidade") == "alta" ? 0 : 1; }

}  // namespace

namespace detalhe {

std::string texto_video(std::string_view resultado, std::string_view codec, std::optional<int> largura,
                        std::optional<int> altura) {
  if (resultado != VIDEO_OK) return std::string(resultado);
  std::vector<std::string> partes;
  if (!codec.empty()) partes.emplace_back(codec);
  // The size is shown only when both numbers are known. A codec "H.264" with 1920 and 1080 adds "
  // (H.264, 1920×1080)" to the text for working video.
  if (largura && altura) partes.push_back(std::to_string(*largura) + "×" + std::to_string(*altura));
  return partes.empty() ? std::string(VIDEO_OK) : std::string(VIDEO_OK) + " (" + texto_util::juntar(partes, ", ") + ")";
}

// Reads the local wall time as if it were UTC and subtracts the real instant. At UTC-3, t = 86400
// is 21:00 of the first day, or 75600, which gives -10800. A leap second of 60 is lowered to 59 so
// that the conversion does not reject it.
std::int64_t deslocamento_local(std::int64_t t) {
  std::tm tm = plataforma::tempo_local(static_cast<std::time_t>(t));
  auto local = relogio::detalhe::segundos(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                          std::min(tm.tm_sec, 59));
  return local ? *local - t : 0;
}

// The identification made elsewhere wins; only when it has nothing are the descriptive fields
// joined and searched for a maker's name. An empty result means that the common RTSP paths are
// tried and no maker's CGI is asked.
std::string familia(const Dispositivo& d) {
  auto f = identificacao_autenticada::familia(d);
  if (!f.empty()) return f;
  std::vector<std::string> partes;
  for (auto campo : {"fabricante", "fabricante_fp", "nome", "server", "rtsp", "modelo"})
    partes.push_back(texto(d, campo));
  const auto tudo = texto_util::minusculas_utf8(texto_util::juntar(partes, " "));
  if (texto_util::contem(tudo, "axis")) return "axis";
  if (texto_util::contem(tudo, "uniview") || texto_util::contem(tudo, "zhejiang uniview")) return "uniview";
  if (texto_util::contem(tudo, "reolink")) return "reolink";
  return {};
}

}  // namespace detalhe

Resultado verificar(std::vector<Dispositivo>& dispositivos, const Opcoes& op) {
  const auto inicio = Relogio::now();
  Resultado res;
  res.verificado_em = tempo::data_hora(tempo::agora());
  rede::Motor motor(op.cancelar);
  Contexto ctx{motor, op, dispositivos, {}, {}, {}};
  for (std::size_t i = 0; i < dispositivos.size(); ++i) {
    const auto& d = dispositivos[i];
    // Records that are offline, have no address or are no objects are not checked, and neither is
    // anything that is not a camera or a recorder. A finding can still reach them later through a
    // recorder's channel.
    if (!d.is_object() || flag(d, "offline") || texto(d, "ip").empty()) continue;
    if (!gravacao::eh_camera(d) && !gravacao::eh_gravador(d)) continue;
    ctx.alvos.push_back(i);
    ctx.logins.push_back(logins_do(d, op));
  }
  // Sized before the engine starts, because the coroutines keep references to their own entry.
  ctx.checagens.resize(ctx.alvos.size());
  motor.rodar(checar_todos(ctx));
  // Nothing has been written so far, so a cancelled check leaves the records with the health of
  // the previous one.
  if (motor.cancelado() || (op.cancelar && op.cancelar())) {
    res.interrompida = true;
    res.duracao_s = std::chrono::duration<double>(Relogio::now() - inicio).count();
    return res;
  }

  // The recorders' channels crossed with the scan.
  std::vector<gravacao::Gravador> gravadores;
  for (auto& ch : ctx.checagens)
    if (ch.gravador) gravadores.push_back(*ch.gravador);
  auto cruz = gravacao::cruzar(gravadores, dispositivos, op.no_alvo);

  std::map<std::size_t, std::vector<Json>> por_dispositivo;
  std::vector<Json> achados;
  auto anotar = [&](std::size_t i, Json a) {
    // The record gets a short copy while the result keeps the full finding. The copy must be made
    // first, since the next line moves the finding away.
    por_dispositivo[i].push_back({{"tipo", a["tipo"]}, {"gravidade", a["gravidade"]}, {"texto", a["texto"]}});
    achados.push_back(std::move(a));
  };
  for (const auto& a : cruz.achados)
    anotar(a.indice,
           achado_json(a.tipo, a.gravidade, a.texto, dispositivos[a.indice], a.gravador, a.canal, a.titulo, a.ip));

  std::set<std::size_t> escritos;  // the records given their health by this check
  const std::int64_t agora = agora_utc();
  const std::int64_t deslocamento = detalhe::deslocamento_local(agora);
  for (std::size_t k = 0; k < ctx.alvos.size(); ++k) {
    const std::size_t i = ctx.alvos[k];
    auto& d = dispositivos[i];
    auto& ch = ctx.checagens[k];
    const auto nome = gravacao::nome_do(d);
    // Built from nothing and stored whole below, so no value of an earlier check survives in a
    // checked record.
    Json s = {{"verificado_em", res.verificado_em}};
    if (ch.video) {
      ++res.cameras;
      if (ch.video->resultado == VIDEO_OK) ++res.com_video;
      s["video"] = video_json(*ch.video);
      const auto& r = ch.video->resultado;
      if (r == SEM_VIDEO)
        anotar(i,
               achado_json("sem_video", "alta",
                           nome + ": responde no RTSP mas não envia vídeo — confira o stream principal da câmera.", d));
      else if (r == SENHA_RECUSADA)
        anotar(i,
               achado_json("senha_recusada", "alta",
                           nome + ": o RTSP recusou a senha cadastrada — atualize o usuário e a senha da câmera.", d));
      else if (r == RTSP_FECHADO)
        anotar(i, achado_json("rtsp_fechado", "media",
                              nome + ": RTSP fechado — um gravador que busca o vídeo por RTSP não o recebe.", d));
      // Not checked is not healthy: the technician is told what is missing.
      else if (r == SEM_SENHA)
        anotar(i, achado_json("video_nao_conferido", "media",
                              nome + ": vídeo não conferido — o RTSP pede senha e nenhuma está cadastrada para esta "
                                     "câmera.",
                              d));
      else if (r == SENHA_NAO_ENVIADA)
        anotar(i, achado_json("video_nao_conferido", "media",
                              nome + ": vídeo não conferido — o RTSP pede a senha sem criptografia (Basic), que só "
                                     "vai à câmera com o usuário e a senha dela cadastrados.",
                              d));
    }
    if (ch.hora) {
      ++res.relogios;
      // Falls back on the present time when no moment of reading was noted.
      auto av = relogio::avaliar(*ch.hora, ch.lida_em_utc ? ch.lida_em_utc : agora, deslocamento);
      Json r = {{"texto", av.texto}, {"origem", ch.hora->origem}};
      if (av.deriva_s) r["deriva_s"] = *av.deriva_s;
      if (!ch.hora->fuso.empty()) r["fuso"] = ch.hora->fuso;
      if (av.fuso_min) r["fuso_utc"] = relogio::texto_fuso(*av.fuso_min);
      if (ch.hora->ntp) r["ntp"] = *ch.hora->ntp;
      s["relogio"] = r;
      if (av.achado) anotar(i, achado_json("relogio", "alta", nome + ": " + av.texto + std::string(SUFIXO_RELOGIO), d));
    }
    if (ch.gravador) {
      ++res.gravadores;
      if (ch.gravador->leitura == "ok") ++res.gravadores_lidos;
      Json g = {{"leitura", ch.gravador->leitura}, {"canais", Json::array()}};
      for (std::size_t n = 0; n < ch.gravador->canais.size(); ++n) {
        const auto& c = ch.gravador->canais[n];
        Json cj = {{"canal", c.canal}, {"titulo", c.titulo}, {"ip", c.ip}};
        if (c.porta) cj["porta"] = c.porta;
        if (!c.protocolo.empty()) cj["protocolo"] = c.protocolo;
        if (!c.estado.empty()) cj["estado"] = c.estado;
        // The vector is empty when the recorder's streams were not checked, hence the test of the
        // size before the index.
        if (n < ch.videos_canais.size() && ch.videos_canais[n]) {
          const auto& v = *ch.videos_canais[n];
          cj["video"] = video_json(v);
          // A channel whose path gave no description is left without a finding: that says nothing
          // sure about its camera.
          if (v.respondeu_describe && v.resultado == SEM_VIDEO)
            anotar(i, achado_json("canal_sem_video", "alta",
                                  nome + ": o canal " + std::to_string(c.canal) +
                                      (c.titulo.empty() ? std::string() : " (" + c.titulo + ")") +
                                      " não entrega vídeo pelo gravador — a câmera desse canal não está sendo gravada.",
                                  d, nome, c.canal, c.titulo, c.ip));
        }
        g["canais"].push_back(std::move(cj));
      }
      if (ch.canais_sem_conferir) {
        g["canais_sem_conferir"] = ch.canais_sem_conferir;
        anotar(i, achado_json("canais_sem_conferir", "media",
                              nome + ": o vídeo de " + std::to_string(ch.canais_sem_conferir) +
                                  " canal(is) não foi conferido no tempo da verificação — confira-o(s) na tela do "
                                  "gravador.",
                              d, nome));
      }
      s["gravador"] = std::move(g);
    }
    if (auto it = cruz.gravado_por.find(i); it != cruz.gravado_por.end()) s["gravado_por"] = it->second;
    d["saude"] = std::move(s);
    escritos.insert(i);
  }
  // Findings land on every record they belong to, cameras that were not checked included.
  auto desta_vez = [&](std::size_t i) -> Json& {
    // insert succeeds only for a record not written yet, which then gets a new "saude" in place of
    // any old one. For a record already written the findings are added to what the loop above
    // stored.
    if (escritos.insert(i).second) dispositivos[i]["saude"] = {{"verificado_em", res.verificado_em}};
    return dispositivos[i]["saude"];
  };
  // Done after the loop because a recorder's findings can concern a device at any position, one
  // already passed included.
  for (auto& [i, lista] : por_dispositivo) desta_vez(i)["achados"] = lista;
  for (auto& [i, lista] : cruz.gravado_por) desta_vez(i)["gravado_por"] = lista;
  for (std::size_t i = 0; i < dispositivos.size(); ++i)
    if (!escritos.count(i) && dispositivos[i].is_object()) dispositivos[i].erase("saude");
  std::stable_sort(achados.begin(), achados.end(), [](const Json& a, const Json& b) { return peso(a) < peso(b); });
  res.achados = std::move(achados);
  res.duracao_s = std::chrono::duration<double>(Relogio::now() - inicio).count();
  return res;
}

std::string resumo(const Resultado& r) {
  if (r.interrompida) return "Saúde do sítio interrompida: nada foi alterado.";
  std::string s = "Saúde: " + std::to_string(r.cameras) + " câmera(s), " + std::to_string(r.com_video) + " com vídeo";
  if (r.gravadores)
    s += "; " + std::to_string(r.gravadores_lidos) + " de " + std::to_string(r.gravadores) + " gravador(es) lido(s)";
  s += "; " + std::to_string(r.relogios) + " relógio(s) lido(s); ";
  s += r.achados.empty() ? std::string("nenhum achado") : std::to_string(r.achados.size()) + " achado(s)";
  return s + ".";
}

Json documento(const Resultado& r) {
  return {{"verificado_em", r.verificado_em},
          {"resumo", resumo(r)},
          {"duracao_s", std::round(r.duracao_s * 10) / 10},
          {"achados", r.achados}};
}

// Rebuilds the document from the records alone, for when no Resultado is at hand. The result is
// null when no record holds a "saude", which differs from a check that found nothing and gives an
// empty list.
Json documento_dos_dispositivos(const std::vector<Dispositivo>& dispositivos) {
  std::vector<Json> achados;
  std::string quando;
  bool algum = false;
  for (const auto& d : dispositivos) {
    if (!d.is_object()) continue;
    auto it = d.find("saude");
    if (it == d.end() || !it->is_object()) continue;
    algum = true;
    auto v = texto(*it, "verificado_em");
    auto t = tempo::ler_data_hora(v), u = tempo::ler_data_hora(quando);
    // The newest stamp wins, compared as parsed times; one that cannot be read is never chosen.
    if (t && (!u || *t > *u)) quando = v;
    if (auto a = it->find("achados"); a != it->end() && a->is_array())
      for (const auto& x : *a) {
        if (!x.is_object()) continue;
        // The findings inside a record hold only type, gravity and text, so the address and the
        // key are taken from the record around them.
        Json c = {{"tipo", texto(x, "tipo")},
                  {"gravidade", texto(x, "gravidade")},
                  {"texto", texto(x, "texto")},
                  {"ip", texto(d, "ip")},
                  {"chave", dispositivo::chave_grupo(d)}};
        achados.push_back(std::move(c));
      }
  }
  if (!algum) return nullptr;
  std::stable_sort(achados.begin(), achados.end(), [](const Json& a, const Json& b) { return peso(a) < peso(b); });
  return {{"verificado_em", quando}, {"achados", achados}};
}

}  // namespace oskel::saude
