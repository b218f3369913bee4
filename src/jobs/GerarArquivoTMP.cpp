// Print-text preparation: the temporary copy of a print file without the filler after page ends.
#include "jobs/Limits.h"
#include "jobs/PdfJob.h"
#include "jobs/PrintText.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/files.h"
#include "platform/textfile.h"

namespace lmv {

// Reads the print file (byte-order mark or Windows-1252; a NUL ends the text), writes the
// cleaned copy beside it under the temporary name, in Windows-1252 with CR LF after every
// line. Throws platform::FileError when the print file cannot be read (missing, a folder,
// unreadable, larger than the limit for print texts) or the temporary file cannot be written;
// returns true otherwise. The text is held once as read and once cleaned, never as a list
// of lines.
bool TFrmPrincipal::GerarArquivoTMP(const std::string& caminhoArquivo) {
    const std::string temporario = jobs::TemporaryName(caminhoArquivo);
    MostrarMensagem("Gerando arquivo TMP", temporario);

    if (platform::DirectoryExists(caminhoArquivo))
        throw platform::FileError("Cannot open file \"" + caminhoArquivo + "\": it is a folder");
    const std::int64_t tamanho = platform::FileSize(caminhoArquivo);
    if (tamanho > limits::kMaxPrintTextBytes)
        throw platform::FileError("Cannot open file \"" + caminhoArquivo + "\": " +
                                  std::to_string(tamanho) + " bytes, more than the limit of " +
                                  std::to_string(limits::kMaxPrintTextBytes) + " for a print file");
    std::string limpo;
    {
        std::string text = platform::ReadTextFile(caminhoArquivo);
        if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
        limpo = jobs::CleanPrintTextCrLf(text);
    }

    MostrarMensagem("Gravando arquivo TMP", temporario);
    platform::WriteAnsiTextFile(temporario, limpo);
    return true;
}

}  // namespace lmv
