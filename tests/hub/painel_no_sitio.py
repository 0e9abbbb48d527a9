#!/usr/bin/python3
"""The hub end to end on the simulated site, as a security company uses it.

oskel-hub serves over TLS on this namespace's loopback (as the unprivileged user nobody when
run as root); a real browser (Debian's Chromium, headless, driven by WebDriver) logs in and
makes an installation code; the real agent pairs with it, inventories the site and pushes; the
browser sees the site and its cameras, sees one camera turn offline when its link goes down,
renames a device (pending until the agent acknowledges, then applied, and the name reaches the
project file), sees the recorder's channels, and downloads the PDF the agent uploaded.

Run inside the site by ctest:  scripts/sitio.sh executar tests/integracao/sitio.json -- \
    tests/hub/painel_no_sitio.py   (env: OSKEL_HUB_EXE, OSKEL_EXECUTAVEL, OSKEL_FONTE;
OSKEL_SITIO/OSKEL_SITIO_ID come from sitio.sh; OSKEL_SAIDA, when set, keeps screenshots).
Exit 77 (skip) outside a site, unless CI is set.
"""
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

HUB = os.environ.get("OSKEL_HUB_EXE", "")
SCANNER = os.environ.get("OSKEL_EXECUTAVEL", "")
FONTE = os.environ.get("OSKEL_FONTE", os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
ROOT = os.geteuid() == 0
SENHA = "senha-do-painel-1"
NOME_LOCAL = "Condomínio Jardim das Acácias"
NOVO_NOME = "Câmera da guarita"


def passo(texto):
    print("[%s] %s" % (time.strftime("%H:%M:%S"), texto), flush=True)


def esperar(condicao, prazo, descricao, intervalo=0.5):
    fim = time.time() + prazo
    ultimo = None
    while time.time() < fim:
        try:
            r = condicao()
            if r:
                return r
        except (StaleElementReferenceException, WebDriverException) as e:
            ultimo = e
        time.sleep(intervalo)
    raise AssertionError("esperou %d s e não viu: %s (%s)" % (prazo, descricao, ultimo))


def chave_mac(mac):
    return (mac or "").replace(":", "").replace("-", "").upper()


def rodar(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, timeout=kw.pop("timeout", 60), **kw)


class Cenario:
    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="oskel-hub-sitio-")
        os.chmod(self.tmp, 0o755)
        self.hub = None
        self.agente = None
        self.navegador = None
        self.desligado = None
        self.sitio = json.load(open(os.environ["OSKEL_SITIO"]))
        self.sitio_id = os.environ["OSKEL_SITIO_ID"]
        self.saida = os.environ.get("OSKEL_SAIDA", "")

    def dispositivo(self, ident):
        return next(d for d in self.sitio["dispositivos"] if d["id"] == ident)

    # ---- the hub ---------------------------------------------------------------------------
    def iniciar_hub(self):
        pasta = os.path.join(self.tmp, "hub")
        os.makedirs(pasta)
        self.ca = os.path.join(pasta, "cert.pem")
        r = rodar(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                   "-keyout", os.path.join(pasta, "chave.pem"), "-out", self.ca, "-days", "2",
                   "-subj", "/CN=Oskel Hub de teste", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                   "-addext", "basicConstraints=critical,CA:TRUE"])
        assert r.returncode == 0, r.stderr
        self.config = os.path.join(pasta, "hub.json")
        json.dump({"endereco": "127.0.0.1", "porta": 0, "tls_certificado": "cert.pem", "tls_chave": "chave.pem",
                   "banco": "sqlite:hub.db", "pasta_documentos": "documentos"}, open(self.config, "w"))
        self.prefixo = []
        if ROOT:
            subprocess.run(["chown", "-R", "65534:65534", pasta], check=True)
            self.prefixo = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
        r = rodar(self.prefixo + [HUB, "--config", self.config, "criar-conta", "admin"], input=SENHA + "\n")
        assert r.returncode == 0, r.stdout + r.stderr
        self.log_hub = os.path.join(self.tmp, "hub.log")
        self.hub = subprocess.Popen(self.prefixo + [HUB, "--config", self.config], stdout=subprocess.DEVNULL,
                                    stderr=open(self.log_hub, "w"))
        linha = esperar(lambda: re.search(r"ouvindo em https://127\.0\.0\.1:(\d+)", open(self.log_hub).read()), 20,
                        "o hub ouvindo")
        self.base = "https://127.0.0.1:%s" % linha.group(1)
        passo("hub em " + self.base + (" como nobody" if ROOT else ""))

    # ---- the browser -----------------------------------------------------------------------
    def abrir_navegador(self):
        self.downloads = os.path.join(self.tmp, "downloads")
        os.makedirs(self.downloads)
        o = webdriver.ChromeOptions()
        o.binary_location = "/usr/bin/chromium"
        o.add_argument("--headless=new")
        o.add_argument("--window-size=1400,1100")
        o.add_argument("--disable-gpu")
        o.add_argument("--disable-dev-shm-usage")
        if ROOT:
            o.add_argument("--no-sandbox")  # Chromium's sandbox refuses root
        o.add_experimental_option("prefs", {"download.default_directory": self.downloads,
                                            "download.prompt_for_download": False})
        # The hub's certificate is this test's own authority.
        o.set_capability("acceptInsecureCerts", True)
        self.navegador = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=o)
        self.navegador.execute_cdp_cmd("Page.setDownloadBehavior", {"behavior": "allow", "downloadPath": self.downloads})

    def achar(self, seletor):
        return self.navegador.find_element(By.CSS_SELECTOR, seletor)

    def todos(self, seletor):
        return self.navegador.find_elements(By.CSS_SELECTOR, seletor)

    def foto(self, nome):
        if self.saida:
            os.makedirs(self.saida, exist_ok=True)
            self.navegador.save_screenshot(os.path.join(self.saida, nome + ".png"))

    def entrar(self):
        n = self.navegador
        n.get(self.base + "/")
        esperar(lambda: self.achar("#login-usuario").is_displayed(), 20, "a tela de login")
        self.foto("entrar")
        self.achar("#login-usuario").send_keys("admin")
        self.achar("#login-senha").send_keys("senha errada")
        self.achar("#login-entrar").click()
        esperar(lambda: "incorretos" in self.achar("#login-erro").text, 10, "a senha errada recusada")
        self.achar("#login-senha").clear()
        self.achar("#login-senha").send_keys(SENHA)
        self.achar("#login-entrar").click()
        esperar(lambda: self.achar("#topo").is_displayed(), 10, "o painel depois do login")
        # The browser's cookie store catches up a moment after the page.
        cookie = esperar(lambda: next((c for c in n.get_cookies() if c["name"] == "oskel_sessao"), None), 10,
                         "o cookie de sessão")
        assert cookie and cookie["httpOnly"] and cookie.get("secure"), cookie
        assert n.execute_script("return document.cookie").find("oskel_sessao") < 0, "cookie de sessão visível ao JS"
        self.cookie = cookie["value"]
        passo("login feito; cookie de sessão HttpOnly e Secure")

    def gerar_codigo(self):
        self.navegador.get(self.base + "/#/codigos")
        esperar(lambda: self.achar("#novo-nome").is_displayed(), 10, "a tela de códigos")
        self.achar("#novo-nome").send_keys(NOME_LOCAL)
        self.achar("#novo-endereco").send_keys("Rua das Acácias, 100")
        self.achar("#novo-cliente").send_keys("Síndica Marta")
        self.achar("#novo-gerar").click()
        codigo = esperar(lambda: re.fullmatch(r"[A-Z0-9]{4}-[A-Z0-9]{4}-[A-Z0-9]{4}", self.achar("#codigo-texto").text),
                         10, "o código de instalação").group(0)
        self.foto("codigo")
        passo("código feito no painel: " + codigo)
        return codigo

    # ---- the agent -------------------------------------------------------------------------
    def preparar_agente(self, codigo):
        self.programa = os.path.join(self.tmp, "programa")
        os.makedirs(os.path.join(self.tmp, "casa"))
        os.makedirs(self.programa)
        shutil.copy(SCANNER, os.path.join(self.programa, "oskel-scanner"))
        os.symlink(os.path.join(FONTE, "data"), os.path.join(self.programa, "data"))
        self.ambiente = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "HOME": os.path.join(self.tmp, "casa"),
                         "OSKEL_RAIZ_SISTEMA": os.path.join(self.tmp, "raiz"),
                         "OSKEL_HUB": self.base + "/functions/v1", "OSKEL_HUB_CA": self.ca}
        r = rodar([os.path.join(self.programa, "oskel-scanner"), "--registrar", codigo], env=self.ambiente)
        assert r.returncode == 0, r.stdout + r.stderr
        assert "registrado no Oskel Hub como '%s'" % NOME_LOCAL in r.stdout, r.stdout
        r = rodar([os.path.join(self.programa, "oskel-scanner"), "--registrar", codigo], env=self.ambiente)
        assert r.returncode == 2 and "já foi usado" in r.stdout + r.stderr, r.stdout + r.stderr
        # Every 5 s, the site's network inventoried now.
        arquivo = os.path.join(self.programa, "monitor_config.json")
        cfg = json.load(open(arquivo))
        cfg.update(intervalo=5, redes=self.sitio["alvo"], inventario_em="")
        json.dump(cfg, open(arquivo, "w"), ensure_ascii=False, indent=2)
        self.agente = subprocess.Popen([os.path.join(self.programa, "oskel-scanner"), "--agente"], env=self.ambiente,
                                       stdout=open(os.path.join(self.tmp, "agente.out"), "w"), stderr=subprocess.STDOUT)
        passo("agente registrado e rodando")

    def log_agente(self):
        try:
            return open(os.path.join(self.programa, "agente.log"), encoding="utf-8").read()
        except OSError:
            return ""

    def projeto(self):
        arquivos = glob.glob(os.path.join(self.programa, "projetos", "*.json"))
        return json.load(open(arquivos[0], encoding="utf-8")) if arquivos else None

    # ---- the scenario ----------------------------------------------------------------------
    def linha_dispositivo(self, chave):
        linhas = self.todos('#tabela-dispositivos tbody tr[data-chave="%s"]' % chave)
        return linhas[0] if linhas else None

    def rodar(self):
        cam = self.dispositivo("cam-hik-1")
        nvr = self.dispositivo("nvr-intelbras")
        chave_cam = cam["mac"].replace(":", "").lower()
        self.iniciar_hub()
        self.abrir_navegador()
        self.entrar()
        codigo = self.gerar_codigo()
        self.preparar_agente(codigo)

        # The site shows up online in the list, then its page with the cameras.
        self.navegador.get(self.base + "/#/locais")
        esperar(lambda: any(r.get_attribute("data-estado") == "online" and NOME_LOCAL in r.text
                            for r in self.todos("#tabela-locais tbody tr")), 360,
                "o local online na lista\n" + self.log_agente())
        self.foto("locais")
        self.achar("#tabela-locais tbody tr a").click()
        esperar(lambda: self.linha_dispositivo(chave_cam) is not None and
                self.linha_dispositivo(chave_cam).get_attribute("data-online") == "true", 120,
                "a câmera %s online na página do local" % cam["ip"])
        cameras = [r for r in self.todos("#tabela-dispositivos tbody tr") if "Câmera" in r.text]
        assert len(cameras) >= 3, [r.text for r in self.todos("#tabela-dispositivos tbody tr")]
        assert cam["ip"] in self.linha_dispositivo(chave_cam).text
        passo("local online com %d câmera(s) na página" % len(cameras))
        self.foto("local")

        # One camera's link down: it turns offline, with its event.
        subprocess.run([os.path.join(FONTE, "scripts", "sitio.sh"), "desligar", self.sitio_id, cam["id"]], check=True)
        self.desligado = cam["id"]
        esperar(lambda: self.linha_dispositivo(chave_cam).get_attribute("data-online") == "false", 90,
                "a câmera offline depois de desligada")
        esperar(lambda: self.todos('#tabela-eventos tbody tr[data-tipo="offline"][data-chave="%s"]' % chave_cam), 30,
                "o evento de offline da câmera")
        assert "Offline" in self.linha_dispositivo(chave_cam).text
        passo("câmera desligada aparece offline, com o evento")
        self.foto("offline")
        subprocess.run([os.path.join(FONTE, "scripts", "sitio.sh"), "religar", self.sitio_id, cam["id"]], check=True)
        self.desligado = None

        # The technician puts the NVR in a group with its login, as the window does.
        p = self.projeto()
        for d in p["dispositivos"]:
            if chave_mac(d.get("mac")) == chave_mac(nvr["mac"]):
                d.update(grupo="g1", usuario=nvr["login"]["usuario"], senha=nvr["login"]["senha"])
        p["grupos"] = [{"id": "g1", "nome": "Portaria", "gravador": chave_mac(nvr["mac"])}]
        arquivo = glob.glob(os.path.join(self.programa, "projetos", "*.json"))[0]
        json.dump(p, open(arquivo + ".tmp", "w", encoding="utf-8"), ensure_ascii=False, indent=2)
        os.replace(arquivo + ".tmp", arquivo)
        esperar(lambda: len(self.todos("#tabela-canais tbody tr")) > 0, 120, "os canais do gravador no painel")
        passo("%d canal(is) do gravador na página" % len(self.todos("#tabela-canais tbody tr")))

        # Rename a camera: pending, then applied by the agent, in the project file too.
        # The page refreshes every few seconds: a row found a moment ago may be gone.
        def editar():
            self.linha_dispositivo(chave_cam).find_element(By.CSS_SELECTOR, "button").click()
            return self.achar("#form-edicao").is_displayed()
        esperar(editar, 15, "o formulário de edição")
        self.achar("#edicao-nome").clear()
        self.achar("#edicao-nome").send_keys(NOVO_NOME)
        self.achar("#edicao-posicao").clear()
        self.achar("#edicao-posicao").send_keys("Guarita")
        self.achar("#edicao-salvar").click()
        esperar(lambda: self.todos('#tabela-alteracoes tbody tr[data-estado="pendente"]') or
                self.todos('#tabela-alteracoes tbody tr[data-estado="aplicada"]'), 15, "a alteração na lista")
        esperar(lambda: self.todos('#tabela-alteracoes tbody tr[data-estado="aplicada"]'), 60,
                "a alteração aplicada pelo agente\n" + self.log_agente())
        esperar(lambda: NOVO_NOME in self.linha_dispositivo(chave_cam).text, 60, "o nome novo vindo do agente")
        no_projeto = [d for d in self.projeto()["dispositivos"] if chave_mac(d.get("mac")) == chave_mac(cam["mac"])]
        assert no_projeto and no_projeto[0].get("apelido") == NOVO_NOME and no_projeto[0].get("local") == "Guarita", no_projeto
        assert "Oskel Hub: '%s' agora é '%s'." % (cam["ip"], NOVO_NOME) in self.log_agente()
        passo("alteração aplicada: no painel e no projeto do PC")
        self.foto("renomeado")

        # The PDF the agent uploaded, downloaded from the dashboard.
        link = esperar(lambda: self.todos("#lista-documentos a.documento"), 120, "o PDF na página\n" + self.log_agente())
        link[0].click()
        pdf = esperar(lambda: [f for f in glob.glob(os.path.join(self.downloads, "*.pdf"))], 30, "o PDF baixado")[0]
        dados = open(pdf, "rb").read()
        assert dados.startswith(b"%PDF-"), dados[:20]
        texto = rodar(["pdftotext", pdf, "-"]).stdout
        assert cam["ip"] in texto and nvr["ip"] in texto, texto[:2000]
        passo("PDF baixado do painel: %s (%d KB)" % (os.path.basename(pdf), len(dados) // 1024))

        # Logged out, the site's page is no longer served.
        self.achar("#sair").click()
        esperar(lambda: self.achar("#login-usuario").is_displayed(), 10, "a tela de login depois de sair")

    def conferir_log_do_hub(self):
        log = open(self.log_hub, encoding="utf-8").read()
        assert "POST /functions/v1/corvexa 200" in log, log[-2000:]
        segredos = {"cookie de sessão": self.cookie, "senha do painel": SENHA, "chave do local": "cxp_",
                    "senha do gravador": self.dispositivo("nvr-intelbras")["login"]["senha"]}
        for nome, s in segredos.items():
            assert s not in log, nome + " no log do hub"
        banco = b""
        for f in glob.glob(os.path.join(self.tmp, "hub", "hub.db*")):
            banco += open(f, "rb").read()
        for nome in ("cookie de sessão", "senha do painel", "senha do gravador"):
            assert segredos[nome].encode() not in banco, nome + " no banco do hub"
        passo("o log e o banco do hub sem chave, cookie ou senha")

    def encerrar(self):
        if self.desligado:
            subprocess.run([os.path.join(FONTE, "scripts", "sitio.sh"), "religar", self.sitio_id, self.desligado])
        if self.navegador:
            try:
                self.navegador.quit()
            except Exception:
                pass
        for proc in (self.agente, self.hub):
            if proc and proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(30)
                except subprocess.TimeoutExpired:
                    proc.kill()
        if self.hub:
            assert self.hub.returncode == 0, "o hub terminou com %s" % self.hub.returncode


def main():
    if not os.environ.get("OSKEL_SITIO"):
        print("fora do sítio simulado: rode pelo ctest ou por scripts/sitio.sh executar", file=sys.stderr)
        return 1 if os.environ.get("CI") else 77
    for exe in (HUB, SCANNER, "/usr/bin/chromium", "/usr/bin/chromedriver"):
        if not exe or not os.access(exe, os.X_OK):
            print("falta %s (instale chromium e chromium-driver: scripts/dependencias.sh)" % exe, file=sys.stderr)
            return 1 if os.environ.get("CI") else 77
    c = Cenario()
    ok = False
    try:
        c.rodar()
        c.encerrar()
        c.conferir_log_do_hub()
        ok = True
    except Exception:
        import traceback
        traceback.print_exc()
        try:
            c.foto("falha")
        except Exception:
            pass
        print("--- hub.log (fim) ---\n" + open(c.log_hub).read()[-3000:] if getattr(c, "log_hub", None) else "", file=sys.stderr)
        print("--- agente.log (fim) ---\n" + c.log_agente()[-3000:] if getattr(c, "programa", None) else "", file=sys.stderr)
    finally:
        try:
            c.encerrar()
        except Exception:
            pass
        shutil.rmtree(c.tmp, ignore_errors=True)
    print("1 passed, 0 failed" if ok else "0 passed, 1 failed")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
