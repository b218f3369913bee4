// Decompression jobs: *.zip archives in RETORNO\ extracted by the outside archiver, filed into
// RETORNO\Lidos\.
#include "jobs/ArchiveJob.h"
#include "jobs/FolderPass.h"
#include "jobs/OutsideProgram.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace lmv {

// Each archive is handed to the archiver, given two seconds, moved into Lidos (replacing)
// and counted. Archives that the extraction leaves in RETORNO\ (a ZIP inside a ZIP) are found
// by the fresh search of the same call; an archive that cannot be moved is not extracted and
// counted again in the same call: it waits for the next cycle.
void TFrmPrincipal::DescompactarArquivos() {
    const std::string aplicacao = platform::ApplicationFolder();
    lcPasta = aplicacao + "RETORNO\\";

    const std::string archiver = platform::OutsideProgramPath("WinRAR.exe");
    if (!jobs::ProgramaPresente(View(), archiver, "Winrar.exe")) return;

    const std::string lidos = lcPasta + "Lidos\\";
    if (!platform::DirectoryExists(lcPasta)) platform::CreateDirectory(lcPasta);
    if (!platform::DirectoryExists(lidos)) platform::CreateDirectory(lidos);

    MostrarMensagem("Procurando arquivos para descompactar", "");
    platform::Sleep(1000);

    jobs::FolderPass pass(lcPasta + "*.zip");
    while (auto found = pass.Next()) {
        lcArq = *found;
        i = 0;
        lcArqOrigem = archiver;
        LcArqZip = lcPasta + lcArq.name;

        MostrarMensagem("Descompactando arquivo...", LcArqZip);
        platform::ShellOpen(lcArqOrigem, jobs::ExtractionParameters(LcArqZip, lcPasta));
        platform::Sleep(2000);
        platform::MoveFileReplace(LcArqZip, lidos + lcArq.name);
        ++it_iQtdeDescompactado;
    }
    i = 1;
}

}  // namespace lmv
