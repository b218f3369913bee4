// E-mail jobs: *.smt option files in EDI\ sent through the mail component, filed into the
// month folder below EDI\LOG\ or into EDI\Erros, with a one-line log per job.
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/DeliveryRecord.h"
#include "jobs/EmailJob.h"
#include "monitor/Settings.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/asciitext.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/numformat.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/textfile.h"
#include "platform/tracelog.h"

namespace lmv {

namespace {

constexpr const char* kEnviado = "Email enviado com sucesso";
constexpr const char* kNaoEnviado = "Email não enviado";

std::string NomeDoMes(const platform::DateTime& agora) {
    return platform::ZeroPadded(agora.year, 4) + "-" + platform::ZeroPadded(agora.month, 2);
}

std::string NomeDoLog(const std::string& arquivo) {
    return (arquivo.size() >= 4 ? arquivo.substr(0, arquivo.size() - 4) : std::string()) + ".log";
}

std::function<void()>& AfterDeliveryRecorded() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void SetAfterDeliveryRecorded(std::function<void()> hook) {
    AfterDeliveryRecorded() = std::move(hook);
}

void TFrmPrincipal::MoverArquivosSMT() {
    const std::string pasta = platform::ApplicationFolder();
    for (const auto& f : platform::FindFiles(pasta + "PDF\\*.SMT")) {
        if (f.isFolder) continue;
        // Never replaces: a name already waiting in EDI stays in PDF for a later cycle.
        platform::MoveFile(pasta + "PDF\\" + f.name, pasta + "EDI\\" + f.name);
    }
}

namespace {

// Jobs delivered earlier (by this run or one before a crash or restart) whose option file has
// not been filed yet: filed now, as a success, and never sent again. Names still waiting for
// their move go into `ignorar`.
void ArquivarEntregues(DeliveryRecord& registro, const std::string& pasta,
                       std::set<std::string>& ignorar) {
    const std::string pastaEdi = pasta + "EDI\\";
    for (const auto& entrada : registro.Load()) {
        const std::string origem = pastaEdi + entrada.optionFile;
        const std::string pastaMes = pastaEdi + "LOG\\" + entrada.month + "\\";
        try {
            if (!platform::IsFile(origem)) {
                // Filed already (or taken away): nothing is left to do for it.
                registro.Remove(entrada.optionFile);
                continue;
            }
            const std::string bytes = platform::ReadFileBytes(origem);
            if (DeliveryRecord::Fingerprint(bytes) != entrada.fingerprint) {
                // Another job under the same name: it was never sent.
                registro.Remove(entrada.optionFile);
                continue;
            }
            platform::CreateDirectory(pastaMes);
            if (!platform::MoveFileReplace(origem, pastaMes + entrada.optionFile)) {
                ignorar.insert(platform::AsciiLower(entrada.optionFile));
                continue;
            }
            for (const auto& anexo : AnexosDoJob(platform::SplitLines(platform::DecodeText(bytes)),
                                                 pasta))
                platform::DeleteFile(anexo);
            platform::WriteAnsiTextFile(pastaMes + NomeDoLog(entrada.optionFile), kEnviado);
            registro.Remove(entrada.optionFile);
            platform::TraceJob("EDI\\" + entrada.optionFile, "delivered earlier, filed now");
        } catch (const std::exception& e) {
            ignorar.insert(platform::AsciiLower(entrada.optionFile));
            platform::TraceJob("EDI\\" + entrada.optionFile,
                               std::string("delivered, not filed yet: ") + e.what());
        }
    }
}

// The settings file holds the report's password: it stays the user's alone. Tightened when the
// monitor owns it; otherwise a warning names it, once per file and run of the program.
void VerificarSenhaNaConfiguracao(const std::string& pasta, MonitorView& view) {
    static std::set<std::string> avisados;
    const std::string arquivo = pasta + kSettingsFile;
    if (!platform::IsFile(arquivo) ||
        platform::Trim(platform::GetPrivateProfileString("EmailAutomatico", "Password", "", arquivo))
            .empty())
        return;
    switch (platform::KeepPrivate(arquivo)) {
        case platform::Privacy::Private:
            return;
        case platform::Privacy::Tightened:
            platform::TraceJob(arquivo, "holds a password: now readable by its owner only");
            return;
        case platform::Privacy::Exposed:
            if (!avisados.insert(arquivo).second) return;
            platform::TraceJob(arquivo, "holds a password and other users can read it");
            view.ShowWarningBox("O arquivo de configuração " + arquivo +
                                    " contém uma senha e pode ser lido por outros usuários do "
                                    "computador. Peça ao administrador que restrinja o acesso.",
                                kMissingProgramCaption);
            return;
    }
}

}  // namespace

namespace {

// What one run of the stage shares between its jobs.
struct Rodada {
    std::string pasta;       // the application folder
    std::string pastaEdi;    // its EDI folder
    std::string mes;         // yyyy-mm
    std::string pastaMes;    // this month's log folder
    std::string pastaErros;  // the error folder
    DeliveryRecord& registro;
    // Names in lower case (the folder's names compare without case) of the jobs held back
    // until the next cycle.
    std::set<std::string>& ignorar;
    bool senhaSemTls = false;
};

// What became of one job.
struct Envio {
    bool aguardarPdf = false;  // a PDF is still being made: the stage ends for this cycle
    bool entregue = false;
    std::string erro;
    EmailJob opcoes;
};

// The waiting option files, except those held back or already handled in this run (a failed
// job whose move into Erros failed stays in EDI).
std::vector<platform::FoundFile> OpcoesPendentes(const Rodada& rodada) {
    std::vector<platform::FoundFile> lista;
    for (const auto& f : platform::FindFiles(rodada.pastaEdi + "*.smt"))
        if (!f.isFolder && !rodada.ignorar.contains(platform::AsciiLower(f.name)))
            lista.push_back(f);
    return lista;
}

// A print job still waiting in PDF\ may be making an attachment of this e-mail.
bool PdfPendente(const std::string& pasta) {
    for (const auto& t2p : platform::FindFiles(pasta + "PDF\\*.T2P"))
        if (!t2p.isFolder) return true;
    return false;
}

// Reads the form's current job (lcArq), fills the mail component and sends it once.
Envio EnviarJob(TFrmPrincipal& form, Rodada& rodada) {
    Envio envio;
    try {
        const std::string bytes = platform::ReadFileBytes(form.lcArqOrigem);
        form.Memo1.SetText(platform::DecodeText(bytes));

        if (PdfPendente(rodada.pasta)) {
            form.MostrarMensagem("Abortado o envio do e-mail para aguardar geração de PDF...",
                                 form.lcArqOrigem);
            platform::Sleep(1000);
            envio.aguardarPdf = true;
            return envio;
        }

        form.MostrarMensagem("Enviando E-mail", form.lcArqOrigem);
        mail::TMailSender& mail = form.MailSender1;
        mail.Clear();

        form.memoCorpo.Clear();
        envio.opcoes = LerOpcoesEmail(form.Memo1.Lines(), rodada.pasta, form.memoCorpo, mail);
        PreencherEmail(envio.opcoes, form.memoCorpo, mail);
        mail.SetAllowPlainAuth(rodada.senhaSemTls);
        // The moment the server takes the message, the delivery is on disk: a crash from here
        // on files the job at the next start instead of sending it again.
        const DeliveryRecord::Entry entrada{DeliveryRecord::Fingerprint(bytes), form.lcArq.name,
                                            rodada.mes};
        mail.OnDelivered = [&](mail::TMailSender&) {
            envio.entregue = true;
            try {
                rodada.registro.Add(entrada);
            } catch (const std::exception& e) {
                platform::TraceJob(form.lcArqOrigem,
                                   std::string("delivery not recorded: ") + e.what());
            }
            if (AfterDeliveryRecorded()) AfterDeliveryRecorded()();
        };
        mail.Send(false);
        envio.entregue = true;
    } catch (const std::exception& e) {
        envio.erro = e.what();
    } catch (...) {
        envio.erro = "Erro desconhecido";
    }
    form.MailSender1.OnDelivered = nullptr;
    return envio;
}

// A delivered job: counted, its option file into the month's log folder, its attachments
// deleted, its log written.
void ArquivarEnviado(TFrmPrincipal& form, Rodada& rodada, const Envio& envio,
                     const std::string& caminhoLog) {
    ++form.it_iQtdeEmailEnviado;
    const std::string destino = rodada.pastaMes + form.lcArq.name;
    if (platform::MoveFileReplace(form.lcArqOrigem, destino)) {
        try {
            rodada.registro.Remove(form.lcArq.name);
        } catch (const std::exception&) {
            // The next run finds the option file gone and drops the entry.
        }
    } else {
        // Sent already: it must never go out again; the record files it later.
        rodada.ignorar.insert(platform::AsciiLower(form.lcArq.name));
    }
    form.memoCorpo.Clear();
    form.memoCorpo.SetText(kEnviado);
    for (const auto& anexo : envio.opcoes.anexos) platform::DeleteFile(anexo);
    platform::TraceJob(form.lcArqOrigem, "enviado");
    platform::WriteAnsiTextFile(caminhoLog, form.memoCorpo.Text());
}

// A failed job: counted, its log says why, its option file goes into Erros.
void ArquivarComErro(TFrmPrincipal& form, Rodada& rodada, const Envio& envio,
                     const std::string& caminhoLog) {
    ++form.it_iQtdeEmailErro;
    form.MostrarMensagem("Descartando envio de e-mail por motivo de erro", form.lcArqOrigem);
    // The component's fixed text, then why: the server's reply or the network error.
    std::string porque = envio.erro;
    const mail::TMailSender& mail = form.MailSender1;
    const std::string& resposta = mail.GetLastSmtpReply();
    if (!resposta.empty() && !mail.GetLastSmtpError().empty() &&
        envio.erro == mail.GetLastSmtpError())
        porque += "\r\n" + resposta;
    form.memoCorpo.SetText(std::string(kNaoEnviado) + "\r\n" + porque);
    platform::TraceJob(form.lcArqOrigem, "não enviado: " + porque);
    platform::WriteAnsiTextFile(caminhoLog, form.memoCorpo.Text());
    platform::CreateDirectory(rodada.pastaErros);
    if (!platform::MoveFileReplace(form.lcArqOrigem, rodada.pastaErros + form.lcArq.name))
        rodada.ignorar.insert(platform::AsciiLower(form.lcArq.name));  // tried again next cycle
}

}  // namespace

void TFrmPrincipal::EnviarEmails() {
    MostrarMensagem("Procurando arquivos para enviar E-mail", "");
    platform::Sleep(1000);

    lcPasta = platform::ApplicationFolder();
    VerificarSenhaNaConfiguracao(lcPasta, View());
    const std::string pastaEdi = lcPasta + "EDI\\";
    const std::string mes = NomeDoMes(platform::Now());
    const std::string pastaMes = pastaEdi + "LOG\\" + mes + "\\";

    platform::CreateDirectory(pastaEdi);
    MoverArquivosSMT();
    platform::CreateDirectory(pastaEdi + "LOG");
    platform::CreateDirectory(pastaMes);

    // Delivered jobs whose filing is still due are filed first and never sent again.
    std::set<std::string> ignorar;
    DeliveryRecord registro(pastaEdi + "LOG\\entregues.lst");
    ArquivarEntregues(registro, lcPasta, ignorar);
    Rodada rodada{lcPasta,
                  pastaEdi,
                  mes,
                  pastaMes,
                  pastaEdi + "Erros\\",
                  registro,
                  ignorar,
                  PermitirSenhaSemTLS(lcPasta)};

    // The listed jobs are handled in order, then EDI is searched again for files that arrived
    // meanwhile, until a search finds none: one listing per pass, not one per job.
    for (auto lista = OpcoesPendentes(rodada); !lista.empty(); lista = OpcoesPendentes(rodada)) {
        for (const auto& f : lista) {
            if (!platform::FileExists(pastaEdi + f.name)) continue;  // taken away meanwhile
            lcArq = f;
            lcArqOrigem = pastaEdi + lcArq.name;
            const std::string caminhoLog = pastaMes + NomeDoLog(lcArq.name);
            const Envio envio = EnviarJob(*this, rodada);
            if (envio.aguardarPdf) return;
            if (envio.entregue)
                ArquivarEnviado(*this, rodada, envio, caminhoLog);
            else
                ArquivarComErro(*this, rodada, envio, caminhoLog);
        }
    }
}

}  // namespace lmv
