#pragma once
// Draws the report's document model (core/report) into a PDF file with Qt. Needs no display
// and may be called from any thread: without a Qt application it starts one of its own on the
// offscreen platform.
#include <filesystem>
#include <string>
#include <vector>

#include "core/documentacao/report.hpp"

namespace oskel::pdf {

// The PDF bytes of the document. Throws report::ErroRelatorio. An image that cannot be decoded
// is replaced by its reserve (the default logo) or left out, with a warning (avisos.hpp).
std::string desenhar(const report::Documento& doc);

// Writes the document to the file, whole or not at all. Throws report::ErroRelatorio.
void gravar(const report::Documento& doc, const std::filesystem::path& arquivo, Acesso acesso = Acesso::comum);

// The site's report written to `caminho_saida`, which is returned; owner only when it
// carries the credentials.
std::filesystem::path gerar_pdf(const std::filesystem::path& caminho_saida, const report::Cliente& cliente,
                                const std::vector<Dispositivo>& dispositivos, const std::vector<Conflito>& conflitos,
                                const std::vector<livres::Bloco>& blocos_livres, bool incluir_credenciais,
                                const std::vector<Json>& fora_da_faixa = {});

// Makes sure a Qt application exists (the offscreen platform when there is none).
void garantir_aplicacao();

}  // namespace oskel::pdf
