// Print-text preparation: the temporary copy of a print file without the filler after page ends.
#include "jobs/PdfJob.h"
#include "jobs/PrintText.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/files.h"
#include "platform/textfile.h"

namespace lmv {

// Reads the print file (byte-order mark or Windows-1252; a NUL ends the text), writes the
// cleaned copy beside it under the temporary name, in Windows-1252 with CR LF after every
// line. Throws platform::FileError when the print file cannot be read (missing, a folder,
// unreadable) or the temporary file cannot be written; returns true otherwise.
bool TFrmPrincipal::GerarArquivoTMP(const std::string& caminhoArquivo) {
    const std::string temporario = jobs::TemporaryName(caminhoArquivo);
    MostrarMensagem("Gerando arquivo TMP", temporario);

    if (platform::DirectoryExists(caminhoArquivo))
        throw platform::FileError("Cannot open file \"" + caminhoArquivo + "\": it is a folder");
    std::string text = platform::ReadTextFile(caminhoArquivo);
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    const std::vector<std::string> kept = jobs::CleanPrintText(platform::SplitLines(text));

    MostrarMensagem("Gravando arquivo TMP", temporario);
    platform::WriteAnsiTextFile(temporario, platform::JoinLines(kept));
    return true;
}

}  // namespace lmv
