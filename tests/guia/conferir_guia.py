#!/usr/bin/python3
"""Checks the technician's guide (docs/guia) against the program it describes.

    conferir_guia.py --fonte RAIZ --linha GUIA_LINHA [--capturas LISTA] [--hub OSKEL_HUB] [--html]
    conferir_guia.py --fonte RAIZ --so-imagens [--capturas LISTA]
    conferir_guia.py --fonte RAIZ --linha GUIA_LINHA --atualizar

- Links: every page is reached from index.md; every link to a page or to a heading of one
  (page.md#titulo) lands on something that exists.
- Images: every imagens/X a page shows is a picture that make demo writes. With --capturas
  (the list make demo leaves in build/demo/capturas.txt) against that list; without it
  against the names the demo's own sources give their screenshots (tests/gui/sitio/*.cpp:
  the "N-nome" literals of their capturar calls and "/N-nome.png" grabs;
  tests/hub/painel_no_sitio.py: foto("nome"); the first page of the demo PDF), so make test
  needs no demo run.
- Words: every **bold** text (button, tab, menu entry, column; parts split at " → ") and
  every quoted message (a "> " line) is in the program's source text (string literals of
  src/, the dashboard's files), "…" standing for a value the program fills in.
- Command lines: every line of a code block that starts with oskel-scanner is read by the
  program's own option parser, never run (--linha: a tool that parses its arguments and
  says whether the program would accept them); every oskel-hub line is run against a
  throwaway configuration and database in a temporary folder (serving only on loopback,
  stopped at once); every switch of a line of the Windows installer (or its uninstaller) is
  one its script reads. The command-line page's option reference is the option table's own
  (--atualizar rewrites it from GUIA_LINHA).
- Words also cover the installer's pages (packaging/**/*.nsi, its !define symbols filled in).
- --html: the HTML build works (without images).
Exit 0 when all holds; otherwise one line per fault and exit 1.
"""
import argparse
import glob
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time

RETICENCIAS = "…"


def ancora(titulo):
    t = re.sub(r"<[^>]+>", "", titulo).strip().lower()
    t = re.sub(r"[`*_]", "", t)
    t = re.sub(r"[^\w\- ]", "", t)
    return t.replace(" ", "-")


def sem_codigo(texto):
    """The text without fenced code blocks and inline code (their words are not prose)."""
    texto = re.sub(r"^[ \t]*```.*?^[ \t]*```", "", texto, flags=re.M | re.S)
    return re.sub(r"`[^`\n]*`", "", texto)


def blocos_de_codigo(texto):
    return re.findall(r"^[ \t]*```[^\n]*\n(.*?)^[ \t]*```", texto, flags=re.M | re.S)


# ---- the program's own words ------------------------------------------------------------

def literais_cpp(codigo):
    """The string literals of a C++ source, adjacent ones joined, escapes read."""
    r = []
    i, n = 0, len(codigo)
    atual = None
    while i < n:
        c = codigo[i]
        if codigo.startswith("//", i):
            i = codigo.find("\n", i)
            i = n if i < 0 else i
            continue
        if codigo.startswith("/*", i):
            j = codigo.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', codigo[i:i + 40])
        if m:
            fim = codigo.find(")" + m.group(1) + '"', i + m.end())
            if fim < 0:
                break
            pedaco = codigo[i + m.end():fim]
            atual = (atual or "") + pedaco
            i = fim + len(m.group(1)) + 2
            continue
        if c == '"' or (c in "uUL" and codigo.startswith('"', i + 1) and not codigo[i - 1:i].isalnum()) or (
                codigo.startswith('u8"', i) and not codigo[i - 1:i].isalnum()):
            i = codigo.find('"', i) + 1
            pedaco = []
            while i < n and codigo[i] != '"':
                if codigo[i] == "\\" and i + 1 < n:
                    e = codigo[i + 1]
                    pedaco.append({"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'"}.get(e, e))
                    i += 2
                else:
                    pedaco.append(codigo[i])
                    i += 1
            i += 1
            atual = (atual or "") + "".join(pedaco)
            continue
        if c == "'":
            m = re.match(r"'(?:\\.|[^'\\])*'", codigo[i:])
            i += m.end() if m else 1
            continue
        if not c.isspace() and atual is not None:
            r.append(atual)
            atual = None
        i += 1
    if atual is not None:
        r.append(atual)
    return r


def texto_nsis(script):
    """An NSIS script as its pages show it: its !define symbols filled in, its escapes read."""
    simbolos = dict(re.findall(r'^!define\s+(\w+)\s+"([^"$]*)"', script, flags=re.M))
    script = re.sub(r"\$\{(\w+)\}", lambda m: simbolos.get(m.group(1), m.group(0)), script)
    return script.replace('$\\"', '"').replace("$\\r", "").replace("$\\n", "\n")


def textos_do_programa(raiz):
    textos = []
    for caminho in glob.glob(os.path.join(raiz, "src", "**", "*.[ch]pp"), recursive=True):
        textos.extend(literais_cpp(open(caminho, encoding="utf-8", errors="replace").read()))
    for caminho in glob.glob(os.path.join(raiz, "src", "hub", "web", "*")):
        if os.path.isfile(caminho):
            textos.append(open(caminho, encoding="utf-8", errors="replace").read())
    # The installer's pages, when the program has them.
    for caminho in glob.glob(os.path.join(raiz, "packaging", "**", "*.nsi"), recursive=True):
        textos.append(texto_nsis(open(caminho, encoding="utf-8", errors="replace").read()))
    # Runs of blanks count as one: the menus put two after their symbol.
    return re.sub(r"[ \t]+", " ", "\x00".join(textos))


def pedacos(texto):
    """The literal parts of a quoted text: "…" is a value filled in, " → " a path of menus."""
    r = []
    for parte in re.split(r"\s*" + RETICENCIAS + r"\s*|\s+→\s+", texto):
        parte = re.sub(r"[ \t]+", " ", parte.strip())
        if parte:
            r.append(parte)
    return r


def palavras_citadas(texto):
    """(kind, text) of every bold word and every quoted message line of a page."""
    r = []
    prosa = sem_codigo(texto)
    for m in re.finditer(r"\*\*((?:[^*\n]|\n(?!\s*\n))+?)\*\*", prosa):
        r.append(("negrito", " ".join(m.group(1).split())))
    for linha in prosa.splitlines():
        m = re.match(r"\s*>\s?(.*)$", linha)
        if m and m.group(1).strip():
            citado = re.sub(r"\*\*|__", "", m.group(1).strip())
            r.append(("mensagem", citado))
    return r


# ---- images -------------------------------------------------------------------------------

def capturas_das_fontes(raiz):
    nomes = set()
    for caminho in glob.glob(os.path.join(raiz, "tests", "gui", "sitio", "*.cpp")):
        codigo = open(caminho, encoding="utf-8").read()
        if "capturar" not in codigo and "OSKEL_CAPTURAS" not in codigo:
            continue
        for literal in literais_cpp(codigo):
            # capturar(w, pasta, "N-nome"), or a grab saved as pasta + "/N-nome.png"
            m = re.fullmatch(r"/?(\d+-[a-z0-9\-]+)(?:\.png)?", literal)
            if m:
                nomes.add("janela/%s.png" % m.group(1))
    hub = os.path.join(raiz, "tests", "hub", "painel_no_sitio.py")
    if os.path.exists(hub):
        for nome in re.findall(r'\bfoto\("([\w\-]+)"\)', open(hub, encoding="utf-8").read()):
            nomes.add("hub/%s.png" % nome)
    demo = open(os.path.join(raiz, "scripts", "demo.sh"), encoding="utf-8").read()
    if re.search(r'pdftoppm .*"\$SAIDA/paginas/pagina"', demo):
        nomes.add("paginas/pagina-1.png")
    return nomes


def capturas_da_lista(caminho):
    return {l.strip() for l in open(caminho, encoding="utf-8") if l.strip()}


# ---- command lines ------------------------------------------------------------------------

def linhas_de_comando(texto):
    r = []
    for bloco in blocos_de_codigo(texto):
        for linha in bloco.splitlines():
            s = linha.strip()
            s = re.sub(r"^(sudo(\s+-u\s+\S+)?\s+)", "", s)
            if re.match(r"^(oskel-scanner|oskel-hub)(\.exe)?(\s|$)", s):
                r.append(s)
    return r


def argumentos(linha):
    """The words of a shown command line, its trailing comment and redirections left out."""
    palavras = shlex.split(linha, comments=True, posix=True)
    r = []
    pular = False
    for p in palavras[1:]:
        if pular:
            pular = False
            continue
        if p in (">", "<", "2>", ">>", "|"):
            pular = True
            continue
        if p == "|":
            break
        if re.match(r"^[0-9]?[<>]", p):
            continue
        r.append(p)
    return palavras[0], r


def linha_do_instalador(linha):
    """Whether a shown line runs the Windows installer or its uninstaller (a quoted path too)."""
    try:
        primeira = shlex.split(linha.strip(), posix=False)[0].strip('"')
    except (ValueError, IndexError):
        return False
    nome = re.split(r"[\\/]", primeira)[-1].lower()
    return nome.endswith("instalador.exe") or nome == "desinstalar.exe"


def conferir_scanner(programa, args):
    r = subprocess.run([programa, "conferir"] + args, capture_output=True, text=True, timeout=30)
    return r.returncode == 0, (r.stdout + r.stderr).strip()


INICIO_REFERENCIA = "<!-- início: gerado da tabela de opções do programa (conferir_guia.py --atualizar) -->"
FIM_REFERENCIA = "<!-- fim do gerado -->"


def bloco_referencia(texto):
    """(start, end) of the generated option reference inside the page, or None."""
    i = texto.find(INICIO_REFERENCIA)
    j = texto.find(FIM_REFERENCIA)
    if i < 0 or j < i:
        return None
    return i + len(INICIO_REFERENCIA), j


class HubDeTeste:
    """A throwaway oskel-hub configuration and database, for the guide's hub lines."""

    def __init__(self, programa):
        self.programa = programa
        self.pasta = tempfile.mkdtemp(prefix="guia-hub-")
        self.config = os.path.join(self.pasta, "hub.json")
        open(self.config, "w").write('{"endereco": "127.0.0.1", "porta": 0, "banco": "sqlite:hub.db"}')

    def conferir(self, args):
        args = list(args)
        if "--config" not in args:
            return False, "sem --config"
        args[args.index("--config") + 1] = self.config
        subcomandos = {"criar-conta", "codigo", "locais", "migrar"}
        if not subcomandos.intersection(args):
            # Serving: up on loopback, then stopped.
            p = subprocess.Popen([self.programa] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            fim = time.time() + 20
            saida = ""
            while time.time() < fim:
                linha = p.stderr.readline()
                saida += linha
                if "ouvindo em" in linha or p.poll() is not None:
                    break
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
            return "ouvindo em" in saida and p.returncode == 0, saida.strip()
        entrada = "senha-do-guia-123\n" if "criar-conta" in args else ""
        r = subprocess.run([self.programa] + args, input=entrada, capture_output=True, text=True, timeout=30)
        return r.returncode == 0, (r.stdout + r.stderr).strip()


# ---- the checks ---------------------------------------------------------------------------

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--fonte", required=True)
    ap.add_argument("--capturas")
    ap.add_argument("--linha")
    ap.add_argument("--hub")
    ap.add_argument("--html", action="store_true")
    ap.add_argument("--so-imagens", action="store_true")
    ap.add_argument("--atualizar", action="store_true",
                    help="rewrites the option reference of linha-de-comando.md from --linha")
    a = ap.parse_args()
    if not a.linha and not a.so_imagens:
        print("sem --linha: as linhas do oskel-scanner que o guia mostra não seriam conferidas")
        return 1
    raiz = os.path.abspath(a.fonte)
    pasta = os.path.join(raiz, "docs", "guia")
    paginas = sorted(os.path.basename(p) for p in glob.glob(os.path.join(pasta, "*.md")))
    textos = {p: open(os.path.join(pasta, p), encoding="utf-8").read() for p in paginas}
    erros = []

    # Images
    if a.capturas:
        if not os.path.exists(a.capturas):
            print("sem a lista de capturas %s: rode make demo" % a.capturas)
            return 1
        existem, de_onde = capturas_da_lista(a.capturas), a.capturas
    else:
        existem, de_onde = capturas_das_fontes(raiz), "as capturas que make demo faz"
    mostradas = 0
    for p, t in textos.items():
        for alvo in re.findall(r"!\[[^\]]*\]\(([^)\s]+)", sem_codigo(t)):
            mostradas += 1
            if not alvo.startswith("imagens/"):
                erros.append("%s: a imagem %s não está em imagens/ (as imagens são as do make demo)" % (p, alvo))
            elif alvo[len("imagens/"):] not in existem:
                erros.append("%s: a imagem %s não está entre %s" % (p, alvo, de_onde))
    if a.so_imagens:
        for e in erros:
            print(e)
        print("%d imagem(ns) conferida(s) contra %s" % (mostradas, de_onde))
        return 1 if erros else 0

    # Links
    ancoras = {p: {ancora(h) for h in re.findall(r"^#{1,4} (.+)$", sem_codigo(t), re.M)} for p, t in textos.items()}
    alcancadas = {"index.md"}
    for p, t in textos.items():
        for alvo in re.findall(r"(?<!!)\[[^\]]*\]\(([^)\s]+)", sem_codigo(t)):
            if re.match(r"^[a-z]+:", alvo):
                continue
            pagina, _, marca = alvo.partition("#")
            pagina = pagina or p
            if pagina not in textos:
                erros.append("%s: o link %s leva a uma página que não existe" % (p, alvo))
                continue
            if p == "index.md":
                alcancadas.add(pagina)
            if marca and marca not in ancoras[pagina]:
                erros.append("%s: o link %s leva a um título que %s não tem" % (p, alvo, pagina))
    for p in paginas:
        if p not in alcancadas:
            erros.append("%s: nenhum link do índice (index.md) leva a esta página" % p)

    # Words
    fonte = textos_do_programa(raiz)
    palavras = 0
    for p, t in textos.items():
        for tipo, citado in palavras_citadas(t):
            palavras += 1
            for parte in pedacos(citado):
                # A label the window capitalises when it shows it (the port ranges).
                if parte not in fonte and (parte[:1].lower() + parte[1:]) not in fonte:
                    erros.append("%s: %s «%s»: «%s» não está no programa" % (
                        p, "o negrito" if tipo == "negrito" else "a mensagem", citado, parte))

    # Command lines
    comandos = 0
    hub = HubDeTeste(a.hub) if a.hub else None
    # The Windows installer's own switches, as its script reads them.
    nsi = os.path.join(raiz, "packaging", "windows", "instalador.nsi")
    script_nsi = open(nsi, encoding="utf-8").read() if os.path.exists(nsi) else None
    for p, t in textos.items():
        for bloco in blocos_de_codigo(t):
            for linha in bloco.splitlines():
                if not linha_do_instalador(linha):
                    continue
                comandos += 1
                if script_nsi is None:
                    erros.append("%s: a linha «%s» é do instalador, e não há %s" % (p, linha.strip(), nsi))
                    continue
                for chave in re.findall(r"(?:^|\s)(/[A-Z_]+=?)", linha):
                    if chave != "/S" and chave not in script_nsi:
                        erros.append("%s: o instalador não lê %s (linha «%s»)" % (p, chave, linha.strip()))
    for p, t in textos.items():
        for linha in linhas_de_comando(t):
            programa, args = argumentos(linha)
            if programa.startswith("oskel-scanner"):
                ok, saida = conferir_scanner(a.linha, args)
            else:
                if not hub:
                    continue
                ok, saida = hub.conferir(args)
            comandos += 1
            if not ok:
                erros.append("%s: a linha «%s» não é aceita: %s" % (p, linha, saida))

    # The option reference: the program's own table, as it is now.
    if a.linha:
        pagina = "linha-de-comando.md"
        gerado = subprocess.run([a.linha, "referencia"], capture_output=True, text=True, check=True).stdout
        bloco = bloco_referencia(textos.get(pagina, ""))
        if bloco is None:
            erros.append("%s: sem o bloco gerado da tabela de opções (%s … %s)" % (pagina, INICIO_REFERENCIA,
                                                                                 FIM_REFERENCIA))
        elif textos[pagina][bloco[0]:bloco[1]].strip() != gerado.strip():
            if a.atualizar:
                novo = textos[pagina][:bloco[0]] + "\n" + gerado.strip() + "\n" + textos[pagina][bloco[1]:]
                open(os.path.join(pasta, pagina), "w", encoding="utf-8").write(novo)
                print("%s: referência de opções atualizada" % pagina)
            else:
                erros.append("%s: a referência de opções não é a tabela do programa de agora; rode "
                             "tests/guia/conferir_guia.py --fonte . --linha build/tests/guia_linha --atualizar" % pagina)

    if a.html:
        with tempfile.TemporaryDirectory() as saida:
            r = subprocess.run([sys.executable, os.path.join(raiz, "scripts", "guia.py"), pasta, os.path.join(saida, "demo"),
                                os.path.join(saida, "guia"), "--sem-imagens"], capture_output=True, text=True)
            if r.returncode != 0:
                erros.append("a montagem do HTML falhou: " + r.stderr.strip())
            elif len(glob.glob(os.path.join(saida, "guia", "*.html"))) != len(paginas):
                erros.append("o HTML não tem uma página por arquivo .md")

    for e in erros:
        print(e)
    print("%d página(s), %d imagem(ns), %d palavra(s) e mensagem(ns), %d linha(s) de comando conferidas; %d erro(s)" % (
        len(paginas), mostradas, palavras, comandos, len(erros)))
    return 1 if erros else 0


if __name__ == "__main__":
    sys.exit(main())
