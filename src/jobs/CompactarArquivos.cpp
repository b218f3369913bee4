// Compression jobs: *.7za job files in the application folder, packed by the outside archiver.
#include "jobs/ArchiveJob.h"
#include "jobs/FolderPass.h"
#include "jobs/OutsideProgram.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace lmv {

// Each job is read, handed to the archiver (not waited for), deleted and counted. A read error
// or a job file without its second line leaves the stage (the cycle stops until "Reiniciar").
// A job file that cannot be deleted is not started again in the same call: it waits for the
// next cycle.
void TFrmPrincipal::CompactarArquivos() {
    lcPasta = platform::ApplicationFolder();
    platform::CreateDirectory(lcPasta + "REMESSA");

    const std::string archiver = platform::OutsideProgramPath("WinRAR.exe");
    if (!jobs::ProgramaPresente(View(), archiver, "Winrar.exe")) return;

    MostrarMensagem("Procurando arquivos para compactar", "");
    platform::Sleep(1000);

    jobs::FolderPass pass(lcPasta + "*.7za");
    while (auto found = pass.Next()) {
        lcArq = *found;
        i = 0;
        Memo1.Clear();
        Memo1.LoadFromFile(lcPasta + lcArq.name);

        const jobs::CompressionJob job = jobs::ParseCompressionJob(Memo1.Lines(), lcPasta);
        lcPastaArq = job.pastaArq;
        LcArqZip = job.arqZip;
        lcArqOrigem = job.arqOrigem;

        MostrarMensagem("Compactando arquivo...", LcArqZip);
        platform::ShellOpen(archiver, jobs::CompressionParameters(job));
        platform::DeleteFile(lcPasta + lcArq.name);
        ++it_iQtdeCompactado;
    }
    i = 1;
}

}  // namespace lmv
