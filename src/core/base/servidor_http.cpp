#include "core/base/servidor_http.hpp"

#include <asio/ip/address_v4.hpp>
#include <asio/ip/tcp.hpp>

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <optional>

#include "core/base/texto.hpp"
#include "plataforma/plataforma.hpp"

namespace oskel::servidor_http {

namespace {

// What a refusal of the server itself says (ASCII, as the status server's other answers).
constexpr const char* TIPO_JSON = "application/json; charset=utf-8";
constexpr const char* CORPO_LINHA = "{\"erro\": \"linha do pedido longa demais\"}";
constexpr const char* CORPO_CABECALHOS = "{\"erro\": \"cabecalhos grandes demais\"}";
constexpr const char* CORPO_GRANDE = "{\"erro\": \"corpo grande demais\"}";
constexpr const char* CORPO_FALHA = "{\"erro\": \"falha interna\"}";
// A PEM file is a few KB; anything past this is not one.
constexpr std::size_t MAXIMO_PEM = 1 << 20;

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX and "+" of a query; a "%" not followed by two hex digits stays as it is.
std::string decodificar(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      r += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && valor_hex(s[i + 1]) >= 0 && valor_hex(s[i + 2]) >= 0) {
      r += static_cast<char>(valor_hex(s[i + 1]) * 16 + valor_hex(s[i + 2]));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

std::string_view aparar_espacos(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// ---- Pedido ---------------------------------------------------------------------------

std::string Pedido::cabecalho(std::string_view nome) const {
  for (const auto& [n, v] : cabecalhos)
    if (n.size() == nome.size() && texto_util::minusculas(nome) == n) return v;
  return {};
}

std::string Pedido::parametro(std::string_view nome) const {
  std::string_view resto = consulta;
  while (!resto.empty()) {
    const auto fim = resto.find('&');
    std::string_view par = resto.substr(0, fim);
    resto = fim == std::string_view::npos ? std::string_view{} : resto.substr(fim + 1);
    const auto igual = par.find('=');
    if (decodificar(par.substr(0, igual)) != nome) continue;
    return igual == std::string_view::npos ? std::string{} : decodificar(par.substr(igual + 1));
  }
  return {};
}

std::string Pedido::cookie(std::string_view nome) const {
  for (const auto& [n, v] : cabecalhos) {
    if (n != "cookie") continue;
    std::string_view resto = v;
    while (!resto.empty()) {
      const auto fim = resto.find(';');
      std::string_view par = aparar_espacos(resto.substr(0, fim));
      resto = fim == std::string_view::npos ? std::string_view{} : resto.substr(fim + 1);
      const auto igual = par.find('=');
      if (igual == std::string_view::npos || aparar_espacos(par.substr(0, igual)) != nome) continue;
      std::string_view valor = aparar_espacos(par.substr(igual + 1));
      if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"') valor = valor.substr(1, valor.size() - 2);
      return std::string(valor);
    }
  }
  return {};
}

// ---- the server -----------------------------------------------------------------------

bool tls_disponivel() { return MHD_is_feature_supported(MHD_FEATURE_TLS) == MHD_YES; }

Tls ler_tls(const std::filesystem::path& certificado, const std::filesystem::path& chave) {
  auto ler = [](const std::filesystem::path& caminho, const char* oque) {
    const std::string nome = plataforma::texto_utf8(caminho);
    std::FILE* f = plataforma::abrir_arquivo(caminho, "rb");
    if (!f) throw ErroServidorHttp("não foi possível ler " + std::string(oque) + " TLS em " + nome);
    std::string texto(MAXIMO_PEM + 1, '\0');
    const std::size_t lido = std::fread(texto.data(), 1, texto.size(), f);
    std::fclose(f);
    texto.resize(lido);
    if (lido > MAXIMO_PEM || texto.find("-----BEGIN ") == std::string::npos)
      throw ErroServidorHttp(std::string(oque) + " TLS em " + nome + " não está no formato PEM");
    return texto;
  };
  return {ler(certificado, "o certificado"), ler(chave, "a chave")};
}

namespace {

struct Escuta;

// One per socket (libmicrohttpd's socket context), from accept to close.
struct Conexao {
  Escuta* escuta = nullptr;
  MHD_Connection* conexao = nullptr;
  const void* fio = nullptr;  // the daemon (thread) that serves it
  int soquete = -1;
  std::string origem;
  bool ocupada = false;   // a request is between its headers and the end of its answer
  bool encerrada = false;  // closed to make room; waiting for the library to see it
  bool na_fila = false;
  std::list<Conexao*>::iterator posicao;
};

// A deferred answer: the handler's responder and the server's thread meet here. An answer
// given during the handler's call is sent at once; otherwise the connection is suspended
// until the answer (or parar) resumes it.
struct Adiamento {
  std::mutex m;
  MHD_Connection* conexao = nullptr;
  bool em_chamada = true;            // the handler has not returned yet
  bool suspensa = false;
  bool retomada = false;             // answered, or dropped by parar
  std::optional<Resposta> resposta;  // nothing when dropped
};

// One per request (libmicrohttpd's request context), from its line to its end.
struct EmCurso {
  Conexao* conexao = nullptr;
  std::shared_ptr<Adiamento> adiado;
  std::string alvo;  // the target as sent
  Pedido pedido;
  std::size_t limite = 0;
  bool iniciado = false;
};

// The connections of one thread, the idle ones oldest first.
struct PorFio {
  std::size_t abertas = 0;
  std::list<Conexao*> ociosas;
};

// What the server holds; Servidor::Estado is this, in reach of the library's callbacks.
struct Nucleo {
  Limites limites;
  Tratador tratador;
  TratadorAdiado adiado;
  Triagem triagem;

  std::mutex controle;  // ouvir and parar
  std::vector<std::unique_ptr<Escuta>> escutas;

  std::mutex m;  // what follows
  std::map<const void*, PorFio> fios;
  std::size_t conexoes = 0;
  std::size_t bytes_corpos = 0;
  std::size_t pico_bytes_corpos = 0;
  std::uint64_t fechadas_por_vaga = 0;
  std::uint64_t recusados = 0;
  std::vector<std::shared_ptr<Adiamento>> pendentes;  // suspended, waiting for their answer
  std::atomic<bool> parando{false};                    // no more are suspended

  void contar_corpo(std::ptrdiff_t delta) {
    std::lock_guard l(m);
    bytes_corpos = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(bytes_corpos) + delta);
    pico_bytes_corpos = std::max(pico_bytes_corpos, bytes_corpos);
  }
  void contar_recusa() {
    std::lock_guard l(m);
    ++recusados;
  }
  // Under m.
  void marcar_ociosa(Conexao* c) {
    if (c->na_fila || c->encerrada) return;
    auto& f = fios[c->fio];
    c->posicao = f.ociosas.insert(f.ociosas.end(), c);
    c->na_fila = true;
  }
  void tirar_da_fila(Conexao* c) {
    if (!c->na_fila) return;
    fios[c->fio].ociosas.erase(c->posicao);
    c->na_fila = false;
  }
};

struct Escuta {
  Nucleo* estado = nullptr;
  MHD_Daemon* daemon = nullptr;
  bool tls = false;
  std::string certificado, chave;  // kept while the daemon lives
  std::size_t por_fio = 1;         // connections per thread before the oldest idle is closed
  std::uint16_t porta = 0;
  // The library's messages, kept only while it starts (why it did not); nothing is logged.
  std::mutex m_registro;
  bool registrando = true;
  std::string registro;
};

void registrar(void* cls, const char* formato, va_list args) {
  auto* e = static_cast<Escuta*>(cls);
  std::lock_guard l(e->m_registro);
  if (!e->registrando) return;
  char linha[512];
  std::vsnprintf(linha, sizeof linha, formato, args);
  e->registro += linha;
}

std::string ipv4_de(const sockaddr* endereco) {
  if (!endereco || endereco->sa_family != AF_INET) return {};
  asio::ip::tcp::endpoint ponto;  // IPv4 by default: its size is that of an IPv4 address
  std::memcpy(ponto.data(), endereco, ponto.size());
  return ponto.address().to_string();
}

void ao_conectar(void* cls, MHD_Connection* conexao, void** contexto, MHD_ConnectionNotificationCode codigo) {
  auto* escuta = static_cast<Escuta*>(cls);
  auto& estado = *escuta->estado;
  if (codigo == MHD_CONNECTION_NOTIFY_STARTED) {
    auto* c = new (std::nothrow) Conexao;
    if (!c) return;
    try {
      c->escuta = escuta;
      c->conexao = conexao;
      if (auto* i = MHD_get_connection_info(conexao, MHD_CONNECTION_INFO_DAEMON)) c->fio = i->daemon;
      if (auto* i = MHD_get_connection_info(conexao, MHD_CONNECTION_INFO_CONNECTION_FD))
        c->soquete = static_cast<int>(i->connect_fd);
      if (auto* i = MHD_get_connection_info(conexao, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
        c->origem = ipv4_de(i->client_addr);
      std::lock_guard l(estado.m);
      auto& f = estado.fios[c->fio];
      ++f.abertas;
      ++estado.conexoes;
      estado.marcar_ociosa(c);
      // Full: the connection idle the longest makes room. It belongs to this same thread,
      // which is the one running now, so it is not in use while it is ended: its socket
      // is shut (the client sees the end at once, and so does the library where its wait
      // wakes for it) and its time limit cut to a second (where the wait does not wake).
      if (f.abertas > escuta->por_fio && f.ociosas.front() != c) {
        Conexao* velha = f.ociosas.front();
        estado.tirar_da_fila(velha);
        velha->encerrada = true;
        plataforma::encerrar_socket(velha->soquete);
        MHD_set_connection_option(velha->conexao, MHD_CONNECTION_OPTION_TIMEOUT, 1u);
        ++estado.fechadas_por_vaga;
      }
    } catch (...) {
      delete c;
      return;
    }
    *contexto = c;
  } else if (codigo == MHD_CONNECTION_NOTIFY_CLOSED) {
    auto* c = static_cast<Conexao*>(*contexto);
    if (!c) return;
    {
      std::lock_guard l(estado.m);
      estado.tirar_da_fila(c);
      auto& f = estado.fios[c->fio];
      --f.abertas;
      --estado.conexoes;
    }
    delete c;
    *contexto = nullptr;
  }
}

void* ao_receber_linha(void* cls, const char* alvo, MHD_Connection* conexao) {
  auto* r = new (std::nothrow) EmCurso;
  if (!r) return nullptr;
  try {
    r->alvo = alvo ? alvo : "";
    if (auto* i = MHD_get_connection_info(conexao, MHD_CONNECTION_INFO_SOCKET_CONTEXT))
      r->conexao = static_cast<Conexao*>(i->socket_context);
    r->pedido.tls = static_cast<Escuta*>(cls)->tls;
  } catch (...) {
    delete r;
    return nullptr;
  }
  return r;
}

void ao_terminar(void* cls, MHD_Connection*, void** contexto, MHD_RequestTerminationCode) {
  auto* r = static_cast<EmCurso*>(*contexto);
  if (!r) return;
  auto& estado = *static_cast<Escuta*>(cls)->estado;
  {
    std::lock_guard l(estado.m);
    if (r->adiado) std::erase(estado.pendentes, r->adiado);
    estado.bytes_corpos -= std::min(estado.bytes_corpos, r->pedido.corpo.size());
    if (r->conexao) {
      r->conexao->ocupada = false;
      estado.marcar_ociosa(r->conexao);
    }
  }
  delete r;
  *contexto = nullptr;
}

// The body's owner, handed to the library with the answer and freed when it is sent.
struct CorpoEnviado {
  std::string proprio;
  std::shared_ptr<const std::string> compartilhado;
};

void liberar_corpo(void* cls) { delete static_cast<CorpoEnviado*>(cls); }

MHD_Result responder(MHD_Connection* conexao, Resposta&& r) {
  auto* corpo = new (std::nothrow) CorpoEnviado{std::move(r.corpo), std::move(r.corpo_compartilhado)};
  if (!corpo) return MHD_NO;
  const std::string& texto = corpo->compartilhado ? *corpo->compartilhado : corpo->proprio;
  MHD_Response* resposta = MHD_create_response_from_buffer_with_free_callback_cls(
      texto.size(), const_cast<char*>(texto.data()), liberar_corpo, corpo);
  if (!resposta) {
    delete corpo;
    return MHD_NO;
  }
  // A header the library refuses (a line break in it, Content-Length) is left out.
  if (!r.tipo.empty()) MHD_add_response_header(resposta, "Content-Type", r.tipo.c_str());
  for (const auto& [nome, valor] : r.cabecalhos) MHD_add_response_header(resposta, nome.c_str(), valor.c_str());
  const unsigned status = r.status >= 100 && r.status <= 599 ? static_cast<unsigned>(r.status) : 500u;
  const MHD_Result ok = MHD_queue_response(conexao, status, resposta);
  MHD_destroy_response(resposta);
  return ok;
}

MHD_Result responder_erro(MHD_Connection* conexao, int status, const char* corpo) {
  Resposta r;
  r.status = status;
  r.corpo = corpo;
  return responder(conexao, std::move(r));
}

MHD_Result guardar_cabecalho(void* cls, MHD_ValueKind, const char* nome, size_t n_nome, const char* valor,
                             size_t n_valor) {
  auto* cabecalhos = static_cast<Cabecalhos*>(cls);
  cabecalhos->emplace_back(texto_util::minusculas(std::string_view(nome, n_nome)),
                           valor ? std::string(valor, n_valor) : std::string());
  return MHD_YES;
}

// The line and headers are in: the limits of each, the Triagem, the announced body.
MHD_Result iniciar(Nucleo& estado, MHD_Connection* conexao, EmCurso& r, const char* caminho,
                   const char* metodo, const char* versao) {
  const auto& lim = estado.limites;
  auto& p = r.pedido;
  p.metodo = metodo ? metodo : "";
  p.caminho = caminho ? caminho : "";
  const auto interrogacao = r.alvo.find('?');
  if (interrogacao != std::string::npos) p.consulta = r.alvo.substr(interrogacao + 1);
  if (r.conexao) p.origem = r.conexao->origem;
  MHD_get_connection_values_n(conexao, MHD_HEADER_KIND, guardar_cabecalho, &p.cabecalhos);

  const std::size_t linha = p.metodo.size() + 1 + r.alvo.size() + 1 + (versao ? std::strlen(versao) : 0);
  if (linha > lim.linha) {
    estado.contar_recusa();
    return responder_erro(conexao, 414, CORPO_LINHA);
  }
  bool cabecalho_grande = p.cabecalhos.size() > lim.cabecalhos;
  for (const auto& [nome, valor] : p.cabecalhos) cabecalho_grande |= nome.size() + 2 + valor.size() > lim.cabecalho;
  if (cabecalho_grande) {
    estado.contar_recusa();
    return responder_erro(conexao, 431, CORPO_CABECALHOS);
  }

  r.limite = lim.corpo;
  if (estado.triagem) {
    auto decisao = estado.triagem(p);
    if (auto* recusa = std::get_if<Resposta>(&decisao)) return responder(conexao, std::move(*recusa));
    r.limite = std::get<std::size_t>(decisao);
  }
  const std::string anunciado = p.cabecalho("content-length");
  if (!anunciado.empty()) {
    std::uint64_t n = 0;
    auto [fim, erro] = std::from_chars(anunciado.data(), anunciado.data() + anunciado.size(), n);
    if (erro != std::errc() || fim != anunciado.data() + anunciado.size() || n > r.limite) {
      estado.contar_recusa();
      return responder_erro(conexao, 413, CORPO_GRANDE);
    }
  }
  return MHD_YES;
}

// The body is let go as soon as it was handled, not when the answer is sent.
void soltar_corpo(Nucleo& estado, EmCurso& r) {
  estado.contar_corpo(-static_cast<std::ptrdiff_t>(r.pedido.corpo.size()));
  std::string().swap(r.pedido.corpo);
}

// The handler makes its answer wherever it likes; until it comes the connection is suspended,
// so this thread serves the others.
MHD_Result adiar(Nucleo& estado, MHD_Connection* conexao, EmCurso& r) {
  auto a = std::make_shared<Adiamento>();
  a->conexao = conexao;
  {
    std::lock_guard l(estado.m);
    estado.pendentes.push_back(a);
  }
  r.adiado = a;
  Responder responder_depois = [a](Resposta resposta) {
    std::lock_guard l(a->m);
    if (a->retomada) return;
    a->resposta = std::move(resposta);
    a->retomada = true;
    if (a->suspensa) MHD_resume_connection(a->conexao);
  };
  try {
    estado.adiado(r.pedido, responder_depois);
  } catch (...) {
    Resposta falha;
    falha.status = 500;
    falha.corpo = CORPO_FALHA;
    try {
      responder_depois(std::move(falha));
    } catch (...) {
    }
  }
  soltar_corpo(estado, r);
  std::optional<Resposta> ja;
  {
    std::lock_guard l(a->m);
    a->em_chamada = false;
    if (a->retomada) {
      ja.swap(a->resposta);
    } else {
      if (estado.parando) return MHD_NO;
      a->suspensa = true;
      MHD_suspend_connection(conexao);
    }
  }
  return ja ? responder(conexao, std::move(*ja)) : MHD_YES;
}

MHD_Result atender(void* cls, MHD_Connection* conexao, const char* caminho, const char* metodo, const char* versao,
                   const char* dados, size_t* tamanho, void** contexto) {
  auto& estado = *static_cast<Escuta*>(cls)->estado;
  auto* r = static_cast<EmCurso*>(*contexto);
  if (!r) return MHD_NO;
  try {
    if (!r->iniciado) {
      r->iniciado = true;
      if (r->conexao) {
        std::lock_guard l(estado.m);
        estado.tirar_da_fila(r->conexao);
        r->conexao->ocupada = true;
      }
      return iniciar(estado, conexao, *r, caminho, metodo, versao);
    }
    if (*tamanho > 0) {
      if (r->pedido.corpo.size() + *tamanho > r->limite) {
        // Too late for an answer (the library takes none mid-body): the connection closes.
        estado.contar_recusa();
        return MHD_NO;
      }
      r->pedido.corpo.append(dados, *tamanho);
      estado.contar_corpo(static_cast<std::ptrdiff_t>(*tamanho));
      *tamanho = 0;
      return MHD_YES;
    }
    if (r->adiado) {
      // Resumed: by the answer, or by parar (nothing to send, the connection closes). Called
      // again while still suspended (the library may poll): nothing yet.
      std::optional<Resposta> resposta;
      {
        std::lock_guard l(r->adiado->m);
        if (!r->adiado->retomada) return MHD_YES;
        resposta.swap(r->adiado->resposta);
      }
      return resposta ? responder(conexao, std::move(*resposta)) : MHD_NO;
    }
    if (estado.adiado) return adiar(estado, conexao, *r);
    Resposta resposta;
    try {
      resposta = estado.tratador(r->pedido);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      resposta = Resposta{};
      resposta.status = 500;
      resposta.corpo = CORPO_FALHA;
    }
    soltar_corpo(estado, *r);
    return responder(conexao, std::move(resposta));
  } catch (const std::bad_alloc&) {
    return MHD_NO;
  } catch (...) {
    return responder_erro(conexao, 500, CORPO_FALHA);
  }
}

}  // namespace

struct Servidor::Estado : Nucleo {};

Servidor::Servidor(Limites limites, Tratador tratador, Triagem triagem) : estado_(std::make_shared<Estado>()) {
  estado_->limites = limites;
  estado_->tratador = std::move(tratador);
  estado_->triagem = std::move(triagem);
}

Servidor::Servidor(Limites limites, TratadorAdiado tratador, Triagem triagem) : estado_(std::make_shared<Estado>()) {
  estado_->limites = limites;
  estado_->adiado = std::move(tratador);
  estado_->triagem = std::move(triagem);
}

Servidor::~Servidor() { parar(); }

std::uint16_t Servidor::ouvir(const std::string& endereco, std::uint16_t porta, std::optional<Tls> tls) {
  auto& estado = *estado_;
  std::lock_guard l(estado.controle);
  asio::error_code ec;
  const auto ip = asio::ip::make_address_v4(endereco, ec);
  if (ec) throw ErroServidorHttp("endereço IPv4 inválido para ouvir: " + endereco);
  if (tls && !tls_disponivel()) throw ErroServidorHttp("esta versão do programa não serve HTTPS (TLS indisponível)");
  asio::ip::tcp::endpoint ponto(ip, porta);

  auto escuta = std::make_unique<Escuta>();
  escuta->estado = &estado;
  const Limites& lim = estado.limites;
  const unsigned fios = std::max(1u, lim.fios);
  escuta->por_fio = std::max(1u, lim.conexoes / fios);
  // One more per thread than the cap, so a newcomer gets in and the oldest idle makes room;
  // with none idle the library stops accepting and newcomers wait in the system's queue.
  const unsigned limite_biblioteca = static_cast<unsigned>(escuta->por_fio + 1) * fios;
  unsigned flags =
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  std::vector<MHD_OptionItem> opcoes{
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&registrar), escuta.get()},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(lim.memoria_conexao), nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(limite_biblioteca), nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(lim.por_origem), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(std::max<long long>(1, lim.ocioso.count())), nullptr},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&ao_conectar), escuta.get()},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&ao_terminar), escuta.get()},
      {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&ao_receber_linha), escuta.get()},
      {MHD_OPTION_SOCK_ADDR, 0, ponto.data()},
  };
  if (fios > 1) opcoes.push_back({MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(fios), nullptr});
  if (tls) {
    flags |= MHD_USE_TLS;
    escuta->tls = true;
    escuta->certificado = std::move(tls->certificado_pem);
    escuta->chave = std::move(tls->chave_pem);
    opcoes.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, escuta->certificado.data()});
    opcoes.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, escuta->chave.data()});
  }
  opcoes.push_back({MHD_OPTION_END, 0, nullptr});

  escuta->daemon = MHD_start_daemon(flags, porta, nullptr, nullptr, &atender, escuta.get(), MHD_OPTION_ARRAY,
                                    opcoes.data(), MHD_OPTION_END);
  std::string registro;
  {
    std::lock_guard r(escuta->m_registro);
    escuta->registrando = false;
    registro = std::move(escuta->registro);
  }
  if (!escuta->daemon) {
    if (tls && !texto_util::contem_sem_caixa(registro, "bind"))
      throw ErroServidorHttp("não foi possível servir HTTPS na porta " + std::to_string(porta) +
                             ": certificado ou chave TLS inválidos");
    throw ErroServidorHttp("não foi possível abrir a porta " + std::to_string(porta) +
                           " (em uso por outro programa ou não permitida)");
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(escuta->daemon, MHD_DAEMON_INFO_BIND_PORT);
  escuta->porta = info && info->port ? info->port : porta;
  estado.escutas.push_back(std::move(escuta));
  return estado.escutas.back()->porta;
}

void Servidor::parar() {
  std::lock_guard c(estado_->controle);
  if (estado_->escutas.empty()) return;
  // The library may not stop with a connection suspended: each one still waiting for its
  // answer is resumed without one (and closes); an answer that comes later finds it gone.
  {
    std::lock_guard l(estado_->m);
    estado_->parando = true;
    for (auto& a : estado_->pendentes) {
      std::lock_guard la(a->m);
      if (a->suspensa && !a->retomada) {
        a->retomada = true;
        MHD_resume_connection(a->conexao);
      }
    }
  }
  // Each stop closes its connections and waits for its threads (and the handlers they run).
  for (auto& e : estado_->escutas) MHD_stop_daemon(e->daemon);
  estado_->escutas.clear();
  // Their threads are gone with them; a later ouvir() counts afresh.
  std::lock_guard l(estado_->m);
  estado_->parando = false;
  estado_->pendentes.clear();
  estado_->fios.clear();
}

std::uint16_t Servidor::porta() const {
  std::lock_guard l(estado_->controle);
  return estado_->escutas.empty() ? 0 : estado_->escutas.front()->porta;
}

bool Servidor::ouvindo() const {
  std::lock_guard l(estado_->controle);
  return !estado_->escutas.empty();
}

Estatisticas Servidor::estatisticas() const {
  std::lock_guard l(estado_->m);
  Estatisticas e;
  e.conexoes = estado_->conexoes;
  e.bytes_corpos = estado_->bytes_corpos;
  e.pico_bytes_corpos = estado_->pico_bytes_corpos;
  e.fechadas_por_vaga = estado_->fechadas_por_vaga;
  e.recusados = estado_->recusados;
  return e;
}

}  // namespace oskel::servidor_http
