// The dashboard: one page, its views chosen by the address's "#", data from /api. Every text
// from the server goes in through textContent, never as HTML.
"use strict";

const estado = { csrf: "", csrfLogin: "", usuario: "", local: null, localId: null, editando: null, timer: null };

const $ = (id) => document.getElementById(id);

function el(tag, texto, classe) {
  const e = document.createElement(tag);
  if (texto !== undefined && texto !== null) e.textContent = String(texto);
  if (classe) e.className = classe;
  return e;
}

function linha(celulas) {
  const tr = document.createElement("tr");
  for (const c of celulas) {
    const td = document.createElement("td");
    if (c instanceof Node) td.appendChild(c);
    else td.textContent = c === null || c === undefined ? "" : String(c);
    tr.appendChild(td);
  }
  return tr;
}

function quando(s) {
  if (s === null || s === undefined) return "—";
  return new Date(s * 1000).toLocaleString("pt-BR");
}

function duracao(s) {
  if (s === null || s === undefined) return "—";
  if (s < 60) return s + " s";
  if (s < 3600) return Math.floor(s / 60) + " min";
  if (s < 86400) return Math.floor(s / 3600) + " h " + Math.floor((s % 3600) / 60) + " min";
  return Math.floor(s / 86400) + " d " + Math.floor((s % 86400) / 3600) + " h";
}

function pct(v) {
  return v === null || v === undefined ? "—" : String(v).replace(".", ",") + "%";
}

function classeEstado(texto) {
  if (texto === "online") return "online";
  if (texto === "sem contato") return "sem-contato";
  return "aguardando";
}

function seloOnline(v) {
  if (v === true) return el("span", "Online", "selo online");
  if (v === false) return el("span", "Offline", "selo offline");
  return el("span", "Verificando", "selo");
}

function avisar(texto) {
  const a = $("aviso");
  a.textContent = texto;
  a.hidden = false;
  clearTimeout(avisar.t);
  avisar.t = setTimeout(() => (a.hidden = true), 4000);
}

class ErroApi extends Error {
  constructor(status, texto) {
    super(texto);
    this.status = status;
  }
}

async function api(metodo, caminho, corpo, cabecalhos) {
  const h = Object.assign({}, cabecalhos || {});
  if (metodo !== "GET") {
    h["X-CSRF-Token"] = h["X-CSRF-Token"] || estado.csrf;
    h["Content-Type"] = "application/json";
  }
  const r = await fetch(caminho, {
    method: metodo,
    headers: h,
    body: corpo === undefined ? undefined : JSON.stringify(corpo),
    credentials: "same-origin",
  });
  let j = null;
  try {
    j = await r.json();
  } catch (e) {
    j = null;
  }
  if (!r.ok) {
    if (r.status === 401 && caminho !== "/api/login" && caminho !== "/api/sessao") mostrarLogin();
    throw new ErroApi(r.status, (j && j.erro) || "Erro " + r.status);
  }
  return j;
}

// ---- login ------------------------------------------------------------------------------

// The answer to /api/sessao: the session, or (401) the login form's own token.
async function verificarSessao() {
  const r = await fetch("/api/sessao", { credentials: "same-origin" });
  const j = await r.json().catch(() => ({}));
  if (r.ok) return entrou(j);
  pararAtualizacao();
  estado.csrf = "";
  estado.csrfLogin = j.csrf_login || "";
  $("topo").hidden = true;
  mostrarTela("tela-login");
  $("login-sem-contas").hidden = j.tem_contas !== false;
  $("login-usuario").focus();
}

function mostrarLogin() {
  verificarSessao().catch(() => {});
}

function entrou(s) {
  estado.csrf = s.csrf;
  estado.usuario = s.usuario;
  $("usuario").textContent = s.usuario;
  $("topo").hidden = false;
  rotear();
}

$("form-login").addEventListener("submit", async (ev) => {
  ev.preventDefault();
  $("login-erro").textContent = "";
  try {
    const s = await api(
      "POST",
      "/api/login",
      { usuario: $("login-usuario").value, senha: $("login-senha").value },
      { "X-CSRF-Token": estado.csrfLogin }
    );
    $("login-senha").value = "";
    if (!location.hash || location.hash === "#") location.hash = "#/locais";
    entrou(s);
  } catch (e) {
    $("login-erro").textContent = e.message;
    if (e.status === 403) mostrarLogin();
  }
});

$("sair").addEventListener("click", async () => {
  try {
    await api("POST", "/api/logout", {});
  } catch (e) {
    /* the session is gone either way */
  }
  mostrarLogin();
});

// ---- views ------------------------------------------------------------------------------

function mostrarTela(id) {
  for (const t of document.querySelectorAll(".tela")) t.hidden = t.id !== id;
  for (const a of document.querySelectorAll("header nav a")) a.classList.remove("atual");
}

function pararAtualizacao() {
  if (estado.timer) clearInterval(estado.timer);
  estado.timer = null;
}

function atualizarACada(f, ms) {
  pararAtualizacao();
  estado.timer = setInterval(f, ms);
}

function rotear() {
  if (!estado.csrf) return;
  const h = location.hash || "#/locais";
  const m = h.match(/^#\/local\/(\d+)$/);
  if (m) return abrirLocal(Number(m[1]));
  if (h === "#/codigos") return abrirCodigos();
  return abrirLocais();
}
window.addEventListener("hashchange", rotear);

// ---- sites ------------------------------------------------------------------------------

async function carregarLocais() {
  const q = $("busca").value.trim();
  const r = await api("GET", "/api/locais" + (q ? "?q=" + encodeURIComponent(q) : ""));
  const corpo = $("tabela-locais").querySelector("tbody");
  corpo.replaceChildren();
  for (const l of r.locais) {
    const nome = el("a", l.nome || "(sem nome)");
    nome.href = "#/local/" + l.id;
    const tr = linha([
      nome,
      l.cliente,
      el("span", l.estado, "selo " + classeEstado(l.estado)),
      l.total ? l.online + " de " + l.total + " online" : "—",
      l.offline ? el("span", String(l.offline), "selo offline") : "0",
      quando(l.ultimo_envio_em),
    ]);
    tr.dataset.local = l.id;
    tr.dataset.estado = l.estado;
    corpo.appendChild(tr);
  }
  $("locais-vazio").hidden = r.locais.length > 0;
  const partes = Object.entries(r.por_estado).map(([k, v]) => v + " " + k);
  $("resumo-locais").textContent =
    r.total + " local(is)" + (partes.length ? ": " + partes.join(", ") : "") +
    (r.locais.length < r.total && !q ? " — mostrando " + r.locais.length : "");
}

async function abrirLocais() {
  mostrarTela("tela-locais");
  $("nav-locais").classList.add("atual");
  await carregarLocais().catch((e) => avisar(e.message));
  atualizarACada(() => carregarLocais().catch(() => {}), 10000);
}

let buscaTimer = null;
$("busca").addEventListener("input", () => {
  clearTimeout(buscaTimer);
  buscaTimer = setTimeout(() => carregarLocais().catch((e) => avisar(e.message)), 300);
});

// ---- one site ---------------------------------------------------------------------------

const NOMES_EVENTO = {
  offline: "Ficou offline",
  online: "Voltou",
  canal_perdido: "Canal perdido",
  canal_voltou: "Canal voltou",
  sem_contato: "Sem contato",
  contato_voltou: "Contato voltou",
};
const NOMES_CAMPO = { nome: "nome", posicao: "posição", observacao: "observação" };

function textoCampos(campos) {
  return Object.entries(campos || {})
    .map(([k, v]) => (NOMES_CAMPO[k] || k) + " → “" + v + "”")
    .join("; ");
}

function desenharLocal(l) {
  estado.local = l;
  $("local-nome").textContent = l.nome;
  const selo = $("local-estado");
  selo.textContent = l.estado;
  selo.className = "selo " + classeEstado(l.estado);
  const info = [];
  if (l.cliente) info.push("Cliente: " + l.cliente);
  if (l.endereco) info.push(l.endereco);
  info.push("Último envio: " + quando(l.ultimo_envio_em) + " (a cada " + l.intervalo_s + " s)");
  if (l.hostname) info.push("PC: " + l.hostname + (l.versao_agente ? " (Oskel Scanner " + l.versao_agente + ")" : ""));
  if (l.projeto) info.push("Projeto: " + l.projeto);
  $("local-info").textContent = info.join(" · ");

  const resumo = $("local-resumo");
  resumo.replaceChildren();
  const numero = (rotulo, valor) => {
    const d = el("div", null, "numero");
    d.appendChild(el("b", valor));
    d.appendChild(el("span", rotulo));
    resumo.appendChild(d);
  };
  numero("monitorados", l.resumo.total);
  numero("online", l.resumo.online);
  numero("offline", l.resumo.offline);
  if (l.inventario_total !== null) numero("no inventário", l.inventario_total);
  if (l.disco && l.disco.total) numero("disco livre", Math.round((100 * l.disco.livre) / l.disco.total) + "%");

  const corpo = $("tabela-dispositivos").querySelector("tbody");
  corpo.replaceChildren();
  for (const d of l.dispositivos) {
    const nome = el("span", d.nome || d.ip);
    const celulaNome = el("div");
    celulaNome.appendChild(nome);
    if (d.alteracao_pendente) celulaNome.appendChild(el("span", "Pendente: " + textoCampos(d.alteracao_pendente.campos), "pendencia"));
    const editar = el("button", "Editar", "pequeno secundario");
    editar.type = "button";
    editar.addEventListener("click", () => abrirEdicao(d));
    const tr = linha([
      celulaNome,
      d.ip,
      d.tipo,
      d.local,
      [d.fabricante, d.modelo].filter(Boolean).join(" "),
      seloOnline(d.online),
      d.latencia_ms === null || d.latencia_ms === undefined ? "—" : String(d.latencia_ms).replace(".", ",") + " ms",
      pct(d.disponibilidade_hoje),
      pct(d.disponibilidade_7d),
      duracao(d.no_estado_ha_s),
      editar,
    ]);
    tr.dataset.chave = d.chave;
    tr.dataset.online = String(d.online);
    corpo.appendChild(tr);
  }

  const canais = $("tabela-canais").querySelector("tbody");
  canais.replaceChildren();
  for (const c of l.canais) {
    const tr = linha([c.gravador_ip, c.canal, c.nome, c.ip, seloOnline(c.online), c.mensagem || "", pct(c.disponibilidade_hoje)]);
    tr.dataset.chave = c.chave;
    tr.dataset.online = String(c.online);
    canais.appendChild(tr);
  }
  $("canais-vazio").hidden = l.canais.length > 0;

  const eventos = $("tabela-eventos").querySelector("tbody");
  eventos.replaceChildren();
  for (const e of l.eventos) {
    const tr = linha([quando(e.em), NOMES_EVENTO[e.tipo] || e.tipo, e.mensagem]);
    tr.dataset.tipo = e.tipo;
    tr.dataset.chave = e.chave;
    eventos.appendChild(tr);
  }

  const nomes = {};
  for (const d of l.dispositivos) nomes[d.chave] = (d.nome || d.ip) + (d.ip && d.nome !== d.ip ? " (" + d.ip + ")" : "");
  const alts = $("tabela-alteracoes").querySelector("tbody");
  alts.replaceChildren();
  for (const a of l.alteracoes) {
    const situacao = { pendente: "Pendente", aplicada: "Aplicada", recusada: "Recusada" }[a.estado] || a.estado;
    const tr = linha([a.id, nomes[a.chave] || a.chave, textoCampos(a.campos), el("span", situacao, "selo " + a.estado), a.mensagem,
      a.criada_por, quando(a.resolvida_em || a.criada_em)]);
    tr.dataset.alteracao = a.id;
    tr.dataset.estado = a.estado;
    alts.appendChild(tr);
  }

  const c = l.comando;
  const partes = [];
  if (c.pendente) partes.push("Pendente: " + c.pendente + " (pedido por " + c.pedido_por + " em " + quando(c.pedido_em) + ")");
  if (c.ultimo_ok) partes.push("Último feito: " + c.ultimo_ok + " em " + quando(c.ultimo_ok_em));
  $("comando-estado").textContent = partes.join(" · ") || "Nenhum comando enviado.";
  $("comando-estado").dataset.pendente = c.pendente || "";

  const cfg = l.config;
  $("config-estado").textContent = cfg.versao
    ? "Versão " + cfg.versao + (cfg.aplicada >= cfg.versao ? ": aplicada pelo agente." : ": aguardando o agente (aplicada: " + cfg.aplicada + ").")
    : "O agente usa a configuração do próprio PC.";

  const docs = $("lista-documentos");
  docs.replaceChildren();
  for (const d of l.documentos) {
    const li = document.createElement("li");
    const a = el("a", "PDF de " + quando(d.recebido_em) + " (" + Math.max(1, Math.round(d.tamanho / 1024)) + " KB)");
    a.href = "/api/locais/" + l.id + "/documento?id=" + d.id;
    a.setAttribute("download", "");
    a.className = "documento";
    li.appendChild(a);
    docs.appendChild(li);
  }
  $("documentos-vazio").hidden = l.documentos.length > 0;
}

// The forms are filled when the page opens (a refresh never overwrites what is being typed).
function preencherFormularios(l) {
  const v = Object.assign({}, l.config.agente || {}, l.config.valores || {});
  for (const k of ["intervalo", "inventario_horas", "redes"]) $("cfg-" + k).value = v[k] === null || v[k] === undefined ? "" : v[k];
  for (const k of ["canais_nvr", "so_cftv", "auto_inventario"]) $("cfg-" + k).checked = v[k] === true;
  $("dados-nome").value = l.nome;
  $("dados-endereco").value = l.endereco;
  $("dados-cnpj").value = l.cnpj;
  $("dados-cliente").value = l.cliente;
}

async function carregarLocal(primeira) {
  const l = await api("GET", "/api/locais/" + estado.localId);
  desenharLocal(l);
  if (primeira) preencherFormularios(l);
}

async function abrirLocal(id) {
  mostrarTela("tela-local");
  $("nav-locais").classList.add("atual");
  estado.localId = id;
  $("form-edicao").hidden = true;
  $("local-codigo").textContent = "";
  $("local-erro").textContent = "";
  try {
    await carregarLocal(true);
  } catch (e) {
    $("local-erro").textContent = e.message;
  }
  atualizarACada(() => carregarLocal(false).catch(() => {}), 5000);
}

function abrirEdicao(d) {
  estado.editando = d.chave;
  $("edicao-alvo").textContent = (d.nome || d.ip) + " (" + d.ip + ")";
  $("edicao-nome").value = d.nome || "";
  $("edicao-posicao").value = d.local || "";
  $("edicao-observacao").value = d.obs || "";
  $("form-edicao").hidden = false;
  $("edicao-nome").focus();
}

$("edicao-cancelar").addEventListener("click", () => ($("form-edicao").hidden = true));

$("form-edicao").addEventListener("submit", async (ev) => {
  ev.preventDefault();
  const d = estado.local.dispositivos.find((x) => x.chave === estado.editando);
  const campos = {};
  const novo = { nome: $("edicao-nome").value.trim(), posicao: $("edicao-posicao").value.trim(), observacao: $("edicao-observacao").value.trim() };
  const atual = { nome: (d && d.nome) || "", posicao: (d && d.local) || "", observacao: (d && d.obs) || "" };
  for (const k of Object.keys(novo)) if (novo[k] !== atual[k]) campos[k] = novo[k];
  if (!Object.keys(campos).length) {
    avisar("Nada mudou.");
    return;
  }
  try {
    const r = await api("POST", "/api/locais/" + estado.localId + "/alteracoes", { chave: estado.editando, campos });
    $("form-edicao").hidden = true;
    avisar("Alteração nº " + r.id + " enviada: fica pendente até o PC do local confirmar.");
    await carregarLocal(false);
  } catch (e) {
    avisar(e.message);
  }
});

async function comando(nome, pergunta) {
  if (pergunta && !confirm(pergunta)) return;
  try {
    await api("POST", "/api/locais/" + estado.localId + "/comando", { comando: nome });
    avisar("Comando enviado; o agente o recebe no próximo envio.");
    await carregarLocal(false);
  } catch (e) {
    avisar(e.message);
  }
}
$("cmd-inventario").addEventListener("click", () => comando("inventario"));
$("cmd-reiniciar").addEventListener("click", () => comando("reiniciar", "Reiniciar o agente deste local?"));

$("form-config").addEventListener("submit", async (ev) => {
  ev.preventDefault();
  const config = {
    intervalo: Number($("cfg-intervalo").value),
    inventario_horas: Number($("cfg-inventario_horas").value),
    redes: $("cfg-redes").value.trim(),
    canais_nvr: $("cfg-canais_nvr").checked,
    so_cftv: $("cfg-so_cftv").checked,
    auto_inventario: $("cfg-auto_inventario").checked,
  };
  try {
    const r = await api("POST", "/api/locais/" + estado.localId + "/config", { config });
    avisar("Configuração versão " + r.versao + " enviada.");
    await carregarLocal(false);
  } catch (e) {
    avisar(e.message);
  }
});

$("form-dados").addEventListener("submit", async (ev) => {
  ev.preventDefault();
  try {
    await api("POST", "/api/locais/" + estado.localId + "/dados", {
      nome: $("dados-nome").value, endereco: $("dados-endereco").value, cnpj: $("dados-cnpj").value, cliente: $("dados-cliente").value,
    });
    avisar("Dados do local salvos.");
    await carregarLocal(false);
  } catch (e) {
    avisar(e.message);
  }
});

$("local-gerar-codigo").addEventListener("click", async () => {
  try {
    const r = await api("POST", "/api/locais/" + estado.localId + "/codigo", {});
    $("local-codigo").textContent = r.codigo;
    avisar("Código válido até " + quando(r.expira_em) + ".");
  } catch (e) {
    avisar(e.message);
  }
});

// ---- installation codes -----------------------------------------------------------------

function mostrarCodigo(r) {
  $("codigo-texto").textContent = r.codigo;
  $("codigo-validade").textContent = "Válido até " + quando(r.expira_em) + ", uma vez só.";
  $("codigo-gerado").hidden = false;
}

async function carregarCodigos() {
  const [c, l] = await Promise.all([api("GET", "/api/codigos"), api("GET", "/api/locais")]);
  $("codigo-horas").textContent = c.validade_horas;
  const corpo = $("tabela-codigos").querySelector("tbody");
  corpo.replaceChildren();
  for (const k of c.codigos)
    corpo.appendChild(linha([k.local, quando(k.criado_em), k.criado_por, quando(k.expira_em), k.situacao, k.usado_por || ""]));
  const sel = $("codigo-local");
  const escolhido = sel.value;
  sel.replaceChildren();
  for (const x of l.locais) {
    const o = el("option", x.nome);
    o.value = x.id;
    sel.appendChild(o);
  }
  if (escolhido) sel.value = escolhido;
}

async function abrirCodigos() {
  mostrarTela("tela-codigos");
  $("nav-codigos").classList.add("atual");
  pararAtualizacao();
  $("codigo-gerado").hidden = true;
  $("codigos-erro").textContent = "";
  await carregarCodigos().catch((e) => ($("codigos-erro").textContent = e.message));
}

$("form-codigo-novo").addEventListener("submit", async (ev) => {
  ev.preventDefault();
  $("codigos-erro").textContent = "";
  try {
    const r = await api("POST", "/api/codigos", {
      nome: $("novo-nome").value, endereco: $("novo-endereco").value, cnpj: $("novo-cnpj").value, cliente: $("novo-cliente").value,
    });
    mostrarCodigo(r);
    $("form-codigo-novo").reset();
    await carregarCodigos();
  } catch (e) {
    $("codigos-erro").textContent = e.message;
  }
});

$("form-codigo-existente").addEventListener("submit", async (ev) => {
  ev.preventDefault();
  $("codigos-erro").textContent = "";
  try {
    const r = await api("POST", "/api/codigos", { local_id: Number($("codigo-local").value) });
    mostrarCodigo(r);
    await carregarCodigos();
  } catch (e) {
    $("codigos-erro").textContent = e.message;
  }
});

verificarSessao();
