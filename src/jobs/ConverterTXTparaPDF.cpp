// TXT-to-PDF jobs: *.T2P job files and their .DAT lists in PDF\, converted by the outside
// converter; the removal of leftover temporary files; the size of a file.
#include <exception>
#include <vector>

#include "jobs/FolderPass.h"
#include "jobs/JobFiling.h"
#include "jobs/OutsideProgram.h"
#include "jobs/PdfJob.h"
#include "jobs/ShellParameters.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/clock.h"
#include "platform/containment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/tracelog.h"

namespace lmv {

namespace {

constexpr std::int32_t kMinimumPdfSize = 2000;
// An unreadable job file (its writer still holds it) is read this many times, 3000 ms apart,
// before it is left for the next cycle.
constexpr int kJobFileReadAttempts = 3;
// A job line quoted in the trace is cut to this many bytes.
constexpr std::size_t kLinhaNoTrace = 200;

// The steps of one job file; the stage below drives them. Every path is the stage's
// composition (PDF folder + name); the platform layer turns "\" and resolves letter case.
class ConversorPDF {
public:
    ConversorPDF(TFrmPrincipal& form, std::string aplicacao)
        : f_(form),
          aplicacao_(std::move(aplicacao)),
          pasta_(aplicacao_ + "PDF\\"),
          conversor_(platform::OutsideProgramPath("TXT2PDF.exe")) {}

    const std::string& Pasta() const { return pasta_; }

    void ProcessarArquivo(const std::string& nomeT2P) {
        f_.lc_bErroProcessamento = false;
        const std::string arqT2P = pasta_ + nomeT2P;
        const std::string nomeDAT = jobs::JobListName(nomeT2P);
        const std::string arqDAT = pasta_ + nomeDAT;
        // A job that cannot be carried out leaves PDF\ for PDF\Erros: while any job file
        // waits there, no e-mail goes out.
        auto recusar = [&](const std::vector<std::string>& nomes, const std::string& motivo) {
            jobs::ArquivarComErro(pasta_, pasta_ + "Erros\\", nomes, motivo);
        };

        if (!Dentro("PDF\\" + nomeT2P, platform::PathUse::File) || jobs::JobFileTooLarge(arqT2P)) {
            recusar({nomeT2P, nomeDAT},
                    "recusado: não é um arquivo de trabalho dentro da pasta do aplicativo ou "
                    "é maior que o limite");
            return;
        }
        if (!LerArquivoT2P(arqT2P)) return;  // still unreadable: next cycle

        const std::string nomePasta = jobs::TargetFolderName(f_.Memo1.Text());
        if (!Dentro(nomePasta, platform::PathUse::Folder)) {
            recusar({nomeT2P, nomeDAT}, "recusado: a pasta de destino " + nomePasta +
                                            " fica fora da pasta do aplicativo");
            return;
        }
        const std::string pastaDestino = aplicacao_ + nomePasta + "\\";
        platform::CreateDirectory(pastaDestino);

        if (!platform::FileExists(arqDAT)) {
            f_.MostrarMensagem("Não foi encontrado o arquivo DAT", arqDAT);
            platform::Sleep(1000);
            platform::MoveFileReplace(arqT2P, pasta_ + "Erros\\" + nomeT2P);
            platform::TraceJob(nomeT2P, "erro: não foi encontrado o arquivo DAT; movido para " +
                                            pasta_ + "Erros\\");
            return;
        }
        if (!Dentro("PDF\\" + nomeDAT, platform::PathUse::File) || jobs::JobFileTooLarge(arqDAT)) {
            recusar({nomeT2P, nomeDAT},
                    "recusado: o arquivo DAT não é um arquivo dentro da pasta do aplicativo ou "
                    "é maior que o limite");
            return;
        }

        // An unreadable job list leaves the stage: the cycle stops until "Reiniciar". The job
        // is filed as an error first, so the next cycle goes on with the others.
        try {
            f_.Memo1.Clear();
            f_.Memo1.LoadFromFile(arqDAT);
        } catch (const std::exception& e) {
            recusar({nomeT2P, nomeDAT}, std::string("erro: ") + e.what());
            throw;
        }
        const std::vector<std::string> linhas = jobs::JobLines(f_.Memo1.Lines());
        if (linhas.empty()) {
            recusar({nomeT2P, nomeDAT}, "erro: o arquivo DAT não tem linha de trabalho");
            f_.Memo1.Clear();
            return;
        }

        for (const std::string& linha : linhas) {
            if (f_.lc_bErroProcessamento) break;
            const jobs::PdfJobLine job = jobs::ParsePdfJobLine(linha);
            const Arquivos arquivos{nomeT2P, nomeDAT, job.printName, job.tempName};
            const std::vector<std::string> paraErros{arquivos.t2p, arquivos.impressao,
                                                     arquivos.temporario, arquivos.dat};
            if (!Dentro("PDF\\" + job.printName, platform::PathUse::Anything) ||
                !Dentro("PDF\\" + job.tempName, platform::PathUse::NewFile) ||
                !Dentro(nomePasta + "\\" + job.pdfName, platform::PathUse::Anything)) {
                recusar(
                    job.printName.empty() ? std::vector<std::string>{nomeT2P, nomeDAT} : paraErros,
                    "recusado: a linha \"" + linha.substr(0, kLinhaNoTrace) +
                        "\" nomeia um arquivo fora da pasta do aplicativo");
                f_.lc_bErroProcessamento = true;
                break;
            }
            try {
                f_.GerarArquivoTMP(pasta_ + job.printName);
            } catch (const std::exception& e) {
                ++f_.it_iQtdeErroGravacao;
                f_.lc_bErroProcessamento = true;
                recusar(paraErros,
                        std::string("erro ao gerar o TMP de ") + job.printName + ": " + e.what());
                break;
            }
            try {
                Converter(pasta_ + job.tempName, pastaDestino + job.pdfName, arquivos);
            } catch (const std::exception& e) {
                ++f_.it_iQtdeConvertidoPDF_ERRO;
                Arquivar(pasta_ + "Erros\\", paraErros);
                platform::TraceJob(nomeT2P, "erro na conversão de " + job.printName + ": " +
                                                e.what() + "; movido para " + pasta_ + "Erros\\");
            }
        }
        f_.Memo1.Clear();
    }

private:
    struct Arquivos {
        std::string t2p, dat, impressao, temporario;
    };

    // True when the path named by a job (relative to the application folder) stays inside it.
    bool Dentro(const std::string& caminho, platform::PathUse uso) const {
        return platform::ResolveInside(aplicacao_, caminho, uso).has_value();
    }

    // Reads the job file into Memo1, waiting 3000 ms between attempts.
    bool LerArquivoT2P(const std::string& arqT2P) {
        for (int tentativa = 1;; ++tentativa) {
            try {
                f_.Memo1.Clear();
                if (platform::DirectoryExists(arqT2P)) throw std::runtime_error("a folder");
                f_.Memo1.LoadFromFile(arqT2P);
                return true;
            } catch (const std::exception&) {
                if (tentativa == kJobFileReadAttempts) return false;
                platform::Sleep(3000);
            }
        }
    }

    void IniciarConversor(const std::string& temporario, const std::string& destino) {
        // The two paths are quoted: a name with a blank (or an application folder with one)
        // reaches the converter whole, and no name can add an option.
        platform::ShellOpen(conversor_, jobs::QuoteParameter(temporario) + " " +
                                            jobs::QuoteParameter(destino) + " " +
                                            f_.ObterParametroPDF(aplicacao_));
    }

    void Converter(const std::string& temporario, const std::string& destino,
                   const Arquivos& arquivos) {
        f_.MostrarMensagem("Convertendo arquivo TXT em PDF", temporario);
        platform::TraceJob(arquivos.t2p, "conversão iniciada: " + temporario + " -> " + destino);
        platform::Sleep(1000);
        IniciarConversor(temporario, destino);
        f_.MostrarMensagem("Conversão de TXT para PDF concluída", destino);
        platform::Sleep(3000);

        f_.MostrarMensagem("Verificando o tamanho do arquivo PDF", destino);
        if (platform::IsFile(destino)) {  // an empty PDF name leaves the folder
            std::int32_t tamanho = TFrmPrincipal::TamanhoArquivo(destino);
            for (int tentativa = 2; tamanho < kMinimumPdfSize && tentativa <= 3; ++tentativa) {
                tamanho = TFrmPrincipal::TamanhoArquivo(destino);
                f_.MostrarMensagem("Tamanho " + std::to_string(tamanho) + ". Tentativa " +
                                       std::to_string(tentativa) + "/3",
                                   destino);
                if (tamanho < kMinimumPdfSize) {
                    IniciarConversor(temporario, destino);
                    platform::Sleep(3000);
                }
            }
            f_.MostrarMensagem(
                "Verificação do tamanho concluída. Tamanho " + std::to_string(tamanho), destino);
            platform::Sleep(500);
        }

        if (!platform::IsFile(destino)) {  // no PDF: the job waits
            platform::TraceJob(arquivos.t2p, "sem PDF em " + destino + "; o trabalho espera");
            return;
        }
        const std::int32_t tamanho = TFrmPrincipal::TamanhoArquivo(destino);
        if (tamanho < kMinimumPdfSize) {
            f_.lc_bErroProcessamento = true;
            platform::TraceJob(arquivos.t2p, "PDF " + destino + " com " + std::to_string(tamanho) +
                                                 " bytes, abaixo do mínimo; o trabalho espera");
            return;
        }
        f_.MostrarMensagem("Tamanho " + std::to_string(tamanho) + ". Enviando PDF gerado", destino);
        ++f_.it_iQtdeConvertidoPDF;
        platform::TraceJob(arquivos.t2p,
                           "PDF gerado: " + destino + " (" + std::to_string(tamanho) + " bytes)");
        Arquivar(pasta_ + "Processados\\",
                 {arquivos.t2p, arquivos.dat, arquivos.impressao, arquivos.temporario});
    }

    // Moves the named files from the PDF folder into `destino`, replacing, in the given order.
    // Failures (a file already moved by an earlier line, a locked target) are ignored.
    void Arquivar(const std::string& destino, const std::vector<std::string>& nomes) {
        for (const std::string& nome : nomes)
            platform::MoveFileReplace(pasta_ + nome, destino + nome);
    }

    TFrmPrincipal& f_;
    const std::string aplicacao_;
    const std::string pasta_;
    const std::string conversor_;
};

}  // namespace

void TFrmPrincipal::ConverterTXTparaPDF() {
    const std::string aplicacao = platform::ApplicationFolder();
    const std::string conversor = platform::OutsideProgramPath("TXT2PDF.exe");
    if (!jobs::ProgramaPresente(View(), conversor, "TXT2PDF.exe")) return;

    MostrarMensagem("Procurando arquivos para converter de TXT para PDF", "");
    platform::Sleep(1000);

    ConversorPDF conversorPDF(*this, aplicacao);
    const std::string& pasta = conversorPDF.Pasta();
    platform::CreateDirectory(aplicacao + "PDF");
    platform::CreateDirectory(pasta + "Processados");
    platform::CreateDirectory(pasta + "Erros");

    // Job files that stay in PDF\ (error flag, no PDF yet, unreadable) are met once per call.
    jobs::FolderPass pass(pasta + "*.T2P");
    while (auto found = pass.Next()) conversorPDF.ProcessarArquivo(found->name);
}

// Deletes every *.TMP file of PDF\; one that cannot be deleted is tried once per call.
void TFrmPrincipal::ExcluirArquivosTMP() {
    jobs::FolderPass pass(platform::ApplicationFolder() + "PDF\\*.TMP");
    while (auto found = pass.Next())
        platform::DeleteFile(platform::ApplicationFolder() + "PDF\\" + found->name);
}

// The size of the file the path names (made absolute against the current folder), low 32
// bits; -1 when no entry matches. A folder matches with size 0.
std::int32_t TFrmPrincipal::TamanhoArquivo(const std::string& caminho) {
    const std::vector<platform::FoundFile> found =
        platform::FindFiles(platform::ExpandFileName(caminho));
    if (found.empty()) return -1;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(found.front().size));
}

}  // namespace lmv
