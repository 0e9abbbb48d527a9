#!/usr/bin/python3
"""The technician's guide (docs/guia/*.md) built to HTML.

    scripts/guia.py FONTE DEMO SAIDA [--sem-imagens]

FONTE is docs/guia, DEMO the folder that make demo wrote (build/demo), SAIDA the folder of
the HTML (build/guia: index.html, one page per .md, estilo.css, imagens/). An image named
imagens/X in a page is copied from DEMO/X, so the guide shows the window as the demo last
saw it. A missing image stops the build, unless --sem-imagens (then the page says where
the picture would be). Markdown goes through Debian's cmark-gfm (tables, autolinks).
"""
import html
import os
import re
import shutil
import subprocess
import sys

TITULO_GUIA = "Guia do técnico — Oskel Scanner"


def ancora(titulo):
    """The id of a heading, as GitHub makes it from the heading's text."""
    t = re.sub(r"<[^>]+>", "", html.unescape(titulo)).strip().lower()
    t = re.sub(r"[^\w\- ]", "", t)
    return t.replace(" ", "-")


def ordem_das_paginas(fonte):
    """index first, then the pages in the order index.md links to them."""
    texto = open(os.path.join(fonte, "index.md"), encoding="utf-8").read()
    ordem = ["index.md"]
    for alvo in re.findall(r"\]\(([\w\-]+\.md)(?:#[^)]*)?\)", texto):
        if alvo not in ordem and os.path.exists(os.path.join(fonte, alvo)):
            ordem.append(alvo)
    return ordem


def markdown(texto):
    r = subprocess.run(["cmark-gfm", "-e", "table", "-e", "autolink", "-e", "strikethrough"], input=texto,
                       capture_output=True, text=True, check=True)
    return r.stdout


def titulo_da(texto, padrao):
    m = re.search(r"^# (.+)$", texto, re.M)
    return m.group(1).strip() if m else padrao


def montar(fonte, demo, saida, sem_imagens=False):
    if os.path.isdir(saida):
        shutil.rmtree(saida)
    os.makedirs(saida)
    shutil.copy(os.path.join(fonte, "estilo.css"), os.path.join(saida, "estilo.css"))
    paginas = ordem_das_paginas(fonte)
    titulos = {}
    for p in paginas:
        titulos[p] = titulo_da(open(os.path.join(fonte, p), encoding="utf-8").read(), p[:-3])
    faltam = []
    for i, p in enumerate(paginas):
        texto = open(os.path.join(fonte, p), encoding="utf-8").read()
        corpo = markdown(texto)

        def cabecalho(m):
            nivel, conteudo = m.group(1), m.group(2)
            return '<h%s id="%s">%s</h%s>' % (nivel, ancora(conteudo), conteudo, nivel)

        corpo = re.sub(r"<h([1-4])>(.*?)</h\1>", cabecalho, corpo)
        corpo = re.sub(r'href="([\w\-]+)\.md(#[^"]*)?"', lambda m: 'href="%s.html%s"' % (m.group(1), m.group(2) or ""),
                       corpo)

        def imagem(m):
            antes, caminho, depois = m.group(1), m.group(2), m.group(3)
            origem = os.path.join(demo, caminho[len("imagens/"):])
            if os.path.isfile(origem):
                destino = os.path.join(saida, caminho)
                os.makedirs(os.path.dirname(destino), exist_ok=True)
                shutil.copy(origem, destino)
                return '<a class="imagem" href="%s"><img%ssrc="%s"%s></a>' % (caminho, antes, caminho, depois)
            faltam.append("%s: %s" % (p, caminho))
            return '<span class="sem-imagem">[imagem: %s — gerada por make demo]</span>' % html.escape(caminho)

        corpo = re.sub(r'<img([^>]*?)src="(imagens/[^"]+)"([^>]*)>', imagem, corpo)
        anterior = paginas[i - 1] if i > 0 else None
        seguinte = paginas[i + 1] if i + 1 < len(paginas) else None
        menu = "\n".join('<li%s><a href="%s.html">%s</a></li>' % (' class="atual"' if q == p else "", q[:-3],
                                                                 html.escape(titulos[q])) for q in paginas)
        rodape = ""
        if anterior:
            rodape += '<a class="anterior" href="%s.html">← %s</a>' % (anterior[:-3], html.escape(titulos[anterior]))
        if seguinte:
            rodape += '<a class="seguinte" href="%s.html">%s →</a>' % (seguinte[:-3], html.escape(titulos[seguinte]))
        pagina = """<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>%s — %s</title>
<link rel="stylesheet" href="estilo.css">
</head>
<body>
<nav class="guia"><a class="marca" href="index.html">Oskel Scanner<br><small>Guia do técnico</small></a>
<ol>
%s
</ol></nav>
<main>
%s
<footer>%s</footer>
</main>
</body>
</html>
""" % (html.escape(re.sub(r"<[^>]+>", "", titulos[p])), TITULO_GUIA, menu, corpo, rodape)
        open(os.path.join(saida, p[:-3] + ".html"), "w", encoding="utf-8").write(pagina)
    return faltam


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    if len(args) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    sem_imagens = "--sem-imagens" in argv
    faltam = montar(args[0], args[1], args[2], sem_imagens)
    if faltam and not sem_imagens:
        print("guia: faltam imagens que make demo deveria ter gerado em %s:\n  %s\n"
              "As capturas da janela e do painel usam o sítio simulado: rode make demo como root (ou monte "
              "sem elas: scripts/guia.py ... --sem-imagens)." % (args[1], "\n  ".join(faltam)), file=sys.stderr)
        return 1
    if faltam:
        print("guia: sem %d imagem(ns) que make demo gera em %s (as páginas dizem onde ficariam): rode make demo "
              "como root para tê-las" % (len(faltam), args[1]), file=sys.stderr)
    print("guia: %s" % os.path.join(args[2], "index.html"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
