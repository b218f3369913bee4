// Decompression jobs: *.zip archives in RETORNO\ extracted by the outside archiver, filed into
// RETORNO\Lidos\.
#include "jobs/ArchiveJob.h"
#include "jobs/FolderPass.h"
#include "jobs/JobFiling.h"
#include "jobs/OutsideProgram.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/clock.h"
#include "platform/containment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tracelog.h"

namespace lmv {

// Each archive is handed to the archiver, given two seconds, moved into Lidos (replacing)
// and counted. Archives that the extraction leaves in RETORNO\ (a ZIP inside a ZIP) are found
// by the fresh search of the same call; an archive that cannot be moved is not extracted and
// counted again in the same call: it waits for the next cycle. An entry that is not a plain
// file inside the application folder (a link leading out, a folder, a pipe) is not handed to
// the archiver but moved into RETORNO\Erros\.
void TFrmPrincipal::DescompactarArquivos() {
    const std::string aplicacao = platform::ApplicationFolder();
    lcPasta = aplicacao + "RETORNO\\";

    const std::string archiver = platform::OutsideProgramPath("WinRAR.exe");
    if (!jobs::ProgramaPresente(View(), archiver, "Winrar.exe")) return;

    if (!platform::ResolveInside(aplicacao, "RETORNO") ||
        !platform::ResolveInside(aplicacao, "RETORNO\\Lidos")) {
        platform::TraceJob("RETORNO",
                           "recusado: a pasta ou sua pasta Lidos leva para fora da "
                           "pasta do aplicativo");
        return;
    }
    const std::string lidos = lcPasta + "Lidos\\";
    if (!platform::DirectoryExists(lcPasta)) platform::CreateDirectory(lcPasta);
    if (!platform::DirectoryExists(lidos)) platform::CreateDirectory(lidos);

    MostrarMensagem("Procurando arquivos para descompactar", "");
    platform::Sleep(1000);

    jobs::FolderPass pass(lcPasta + "*.zip");
    while (auto found = pass.Next()) {
        lcArq = *found;
        i = 0;
        if (!platform::ResolveInside(aplicacao, "RETORNO\\" + lcArq.name,
                                     platform::PathUse::File)) {
            jobs::ArquivarComErro(lcPasta, lcPasta + "Erros\\", {lcArq.name},
                                  "recusado: não é um arquivo dentro da pasta do aplicativo");
            continue;
        }
        lcArqOrigem = archiver;
        LcArqZip = lcPasta + lcArq.name;

        MostrarMensagem("Descompactando arquivo...", LcArqZip);
        const bool iniciado =
            platform::ShellOpen(lcArqOrigem, jobs::ExtractionParameters(LcArqZip, lcPasta));
        platform::Sleep(2000);
        const bool movido = platform::MoveFileReplace(LcArqZip, lidos + lcArq.name);
        platform::TraceJob(lcArq.name,
                           std::string(iniciado ? "descompactação iniciada"
                                                : "erro: o descompactador não pôde ser iniciado") +
                               (movido ? "; movido para RETORNO\\Lidos"
                                       : "; não pôde ser movido para RETORNO\\Lidos"));
        ++it_iQtdeDescompactado;
    }
    i = 1;
}

}  // namespace lmv
