// Compression jobs: *.7za job files in the application folder, packed by the outside archiver.
#include <exception>
#include <stdexcept>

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

// Each job is read, handed to the archiver (not waited for), deleted and counted. A job file
// that cannot be read or lacks its second line is moved into Erros beside it before its error
// leaves the stage (the cycle stops until "Reiniciar", and then goes on with the other jobs).
// A job whose paths lead out of the application folder, or that is not a plain file of a
// job's size, is moved into Erros without starting the archiver. A job file that cannot be
// deleted is not started again in the same call: it waits for the next cycle.
void TFrmPrincipal::CompactarArquivos() {
    lcPasta = platform::ApplicationFolder();
    platform::CreateDirectory(lcPasta + "REMESSA");

    const std::string archiver = platform::OutsideProgramPath("WinRAR.exe");
    if (!jobs::ProgramaPresente(View(), archiver, "Winrar.exe")) return;

    MostrarMensagem("Procurando arquivos para compactar", "");
    platform::Sleep(1000);

    const std::string erros = lcPasta + "Erros\\";
    auto recusar = [&](const std::string& nome, const std::string& motivo) {
        jobs::ArquivarComErro(lcPasta, erros, {nome}, motivo);
    };

    jobs::FolderPass pass(lcPasta + "*.7za");
    while (auto found = pass.Next()) {
        lcArq = *found;
        i = 0;
        const std::string nome = lcArq.name;
        if (!platform::ResolveInside(lcPasta, nome, platform::PathUse::File)) {
            recusar(nome, "recusado: não é um arquivo dentro da pasta do aplicativo");
            continue;
        }
        if (jobs::JobFileTooLarge(lcPasta + nome)) {
            recusar(nome, "recusado: maior que o limite de um arquivo de trabalho");
            continue;
        }

        jobs::CompressionJob job;
        try {
            Memo1.Clear();
            Memo1.LoadFromFile(lcPasta + nome);
            job = jobs::ParseCompressionJob(Memo1.Lines(), lcPasta);
        } catch (const std::exception& e) {
            recusar(nome, std::string("erro: ") + e.what());
            throw;
        }
        lcPastaArq = job.pastaArq;
        LcArqZip = job.arqZip;
        lcArqOrigem = job.arqOrigem;

        // The archiver gets both paths resolved inside the application folder: a relative
        // archive path is taken from there, not from wherever the monitor was started.
        const auto arquivo =
            platform::ResolveInside(lcPasta, job.arqZip, platform::PathUse::NewFile);
        const auto origem =
            platform::ResolveInside(lcPasta, job.arqOrigem, platform::PathUse::NewFile);
        if (!arquivo || !origem) {
            recusar(nome, std::string("recusado: ") +
                              (!arquivo ? "o arquivo ZIP " + job.arqZip
                                        : "o arquivo a compactar " + job.arqOrigem) +
                              " fica fora da pasta do aplicativo ou não é um arquivo");
            continue;
        }

        MostrarMensagem("Compactando arquivo...", LcArqZip);
        const bool iniciado = platform::ShellOpen(
            archiver, jobs::CompressionParameters({job.pastaArq, *arquivo, *origem}));
        platform::TraceJob(nome, (iniciado ? "compactação iniciada: "
                                           : "erro: o compactador não "
                                             "pôde ser iniciado para ") +
                                     *origem + " -> " + *arquivo);
        platform::DeleteFile(lcPasta + nome);
        ++it_iQtdeCompactado;
    }
    i = 1;
}

}  // namespace lmv
