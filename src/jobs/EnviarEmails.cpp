// E-mail jobs: *.smt option files in EDI\ sent through the mail component, filed into the
// month folder below EDI\LOG\ or into EDI\Erros, with a one-line log per job.
#include <algorithm>
#include <exception>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/EmailJob.h"
#include "monitor/SettingsErrors.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/asciitext.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/textfile.h"

namespace lmv {

namespace {

constexpr const char* kEnviado = "Email enviado com sucesso";
constexpr const char* kNaoEnviado = "Email não enviado";

// No option text is the beginning of another, so a line sets at most one value.
constexpr std::string_view kOpcoes[] = {"-h", "-p", "-lp", "-lu", "-f", "-t", "-s", "-i", "-a"};

// "-p": a whole number (leading blanks allowed, nothing after the digits), else 465.
std::int32_t PortaDe(const std::string& valor) {
    try {
        return StrToInt(valor);
    } catch (const ConvertError&) {
        return 465;
    }
}

// "-t": cut at every ";" (empty pieces between two ";" included), no piece after a final ";".
void AcrescentarDestinatarios(const std::string& valor, std::vector<std::string>& lista) {
    if (valor.empty()) return;
    std::size_t inicio = 0;
    while (true) {
        const std::size_t fim = valor.find(';', inicio);
        if (fim == std::string::npos) {
            lista.push_back(valor.substr(inicio));
            return;
        }
        lista.push_back(valor.substr(inicio, fim - inicio));
        inicio = fim + 1;
        if (inicio == valor.size()) return;
    }
}

std::string NomeDoMes(const platform::DateTime& agora) {
    std::string mes = std::to_string(agora.month);
    if (mes.size() < 2) mes = "0" + mes;
    std::string ano = std::to_string(agora.year);
    while (ano.size() < 4) ano = "0" + ano;
    return ano + "-" + mes;
}

std::string NomeDoLog(const std::string& arquivo) {
    return (arquivo.size() >= 4 ? arquivo.substr(0, arquivo.size() - 4) : std::string()) + ".log";
}

}  // namespace

EmailJob LerOpcoesEmail(const std::vector<std::string>& linhas, const std::string& pasta,
                        TextBuffer& corpo, mail::TMailSender& mail) {
    EmailJob opcoes;
    for (const auto& linha : linhas) {
        // Options match case-sensitively; the value is the rest of the line as is.
        const auto opcao = std::find_if(std::begin(kOpcoes), std::end(kOpcoes),
                                        [&](std::string_view o) { return linha.starts_with(o); });
        if (opcao == std::end(kOpcoes)) continue;
        const std::string valor = linha.substr(opcao->size());
        if (*opcao == "-h") {
            opcoes.host = valor;
        } else if (*opcao == "-p") {
            opcoes.port = PortaDe(valor);
        } else if (*opcao == "-lp") {
            opcoes.senha = valor;
        } else if (*opcao == "-lu") {
            opcoes.usuario = valor;
        } else if (*opcao == "-f") {
            opcoes.remetente = valor;
        } else if (*opcao == "-t") {
            AcrescentarDestinatarios(valor, opcoes.destinatarios);
        } else if (*opcao == "-s") {
            opcoes.assunto = valor;
        } else if (*opcao == "-i") {
            corpo.LoadFromFile(pasta + "\\" + valor);
            opcoes.temCorpo = true;
        } else {  // "-a"
            const std::string anexo = pasta + valor;
            opcoes.anexos.push_back(anexo);
            if (platform::IsFile(anexo)) mail.AddAttachment(anexo, "");
        }
    }
    return opcoes;
}

void PreencherEmail(const EmailJob& opcoes, const TextBuffer& corpo, mail::TMailSender& mail) {
    mail.IsHTML = false;
    mail.From = opcoes.remetente;
    mail.FromName = opcoes.remetente;
    mail.SetHost(opcoes.host);
    mail.SetUsername(opcoes.usuario);
    mail.SetPassword(opcoes.senha);
    mail.SetPort(std::to_string(opcoes.port));
    mail.UseTransportSecurityForPort();
    const auto& para = opcoes.destinatarios;
    if (!para.empty()) mail.AddAddress(para[0], para[0]);
    for (std::size_t k = 1; k < para.size(); ++k) mail.AddCC(para[k], "");
    mail.Subject = opcoes.assunto;
    // A job without a body file sends an empty body, never another job's text.
    mail.AltBody() = opcoes.temCorpo ? corpo.Lines() : std::vector<std::string>{};
}

void TFrmPrincipal::MoverArquivosSMT() {
    const std::string pasta = platform::ApplicationFolder();
    for (const auto& f : platform::FindFiles(pasta + "PDF\\*.SMT")) {
        if (f.isFolder) continue;
        // Never replaces: a name already waiting in EDI stays in PDF for a later cycle.
        platform::MoveFile(pasta + "PDF\\" + f.name, pasta + "EDI\\" + f.name);
    }
}

void TFrmPrincipal::EnviarEmails() {
    MostrarMensagem("Procurando arquivos para enviar E-mail", "");
    platform::Sleep(1000);

    lcPasta = platform::ApplicationFolder();
    const std::string pastaEdi = lcPasta + "EDI\\";
    const std::string pastaMes = pastaEdi + "LOG\\" + NomeDoMes(platform::Now()) + "\\";
    const std::string pastaErros = pastaEdi + "Erros\\";

    platform::CreateDirectory(pastaEdi);
    MoverArquivosSMT();
    platform::CreateDirectory(pastaEdi + "LOG");
    platform::CreateDirectory(pastaMes);

    // Sent option files whose filing failed earlier: only their move is tried again.
    std::erase_if(it_lstEmailsRetidos, [](const EmailRetido& r) {
        return !platform::FileExists(r.arquivo) || platform::MoveFileReplace(r.arquivo, r.destino);
    });
    // Names in lower case: the folder's names compare without case.
    std::set<std::string> ignorar;
    for (const auto& r : it_lstEmailsRetidos)
        ignorar.insert(platform::AsciiLower(platform::ExtractFileName(r.arquivo)));

    while (true) {
        // A search lists the waiting option files, except those held back or already handled
        // in this run (a failed job whose move into Erros failed stays in EDI). They are
        // handled in order, then EDI is searched again for files that arrived meanwhile,
        // until a search finds none: one listing per pass, not one per job.
        std::vector<platform::FoundFile> lista;
        for (const auto& f : platform::FindFiles(pastaEdi + "*.smt"))
            if (!f.isFolder && !ignorar.contains(platform::AsciiLower(f.name))) lista.push_back(f);
        if (lista.empty()) break;

        for (const auto& f : lista) {
            if (!platform::FileExists(pastaEdi + f.name)) continue;  // taken away meanwhile
            lcArq = f;
            lcArqOrigem = pastaEdi + lcArq.name;
            const std::string caminhoLog = pastaMes + NomeDoLog(lcArq.name);
            EmailJob opcoes;
            std::string erro;
            bool enviado = false;
            try {
                Memo1.LoadFromFile(lcArqOrigem);

                for (const auto& t2p : platform::FindFiles(lcPasta + "PDF\\*.T2P")) {
                    if (t2p.isFolder) continue;
                    MostrarMensagem("Abortado o envio do e-mail para aguardar geração de PDF...",
                                    lcArqOrigem);
                    platform::Sleep(1000);
                    return;
                }

                MostrarMensagem("Enviando E-mail", lcArqOrigem);
                MailSender1.Clear();

                memoCorpo.Clear();
                opcoes = LerOpcoesEmail(Memo1.Lines(), lcPasta, memoCorpo, MailSender1);
                PreencherEmail(opcoes, memoCorpo, MailSender1);
                MailSender1.Send(false);
                enviado = true;
            } catch (const std::exception& e) {
                erro = e.what();
            } catch (...) {
                erro = "Erro desconhecido";
            }

            if (enviado) {
                ++it_iQtdeEmailEnviado;
                const std::string destino = pastaMes + lcArq.name;
                if (!platform::MoveFileReplace(lcArqOrigem, destino)) {
                    // Sent already: it must never go out again, so it waits for its move alone.
                    it_lstEmailsRetidos.push_back({lcArqOrigem, destino});
                    ignorar.insert(platform::AsciiLower(lcArq.name));
                }
                memoCorpo.Clear();
                memoCorpo.SetText(kEnviado);
                for (const auto& anexo : opcoes.anexos) platform::DeleteFile(anexo);
                platform::WriteAnsiTextFile(caminhoLog, memoCorpo.Text());
            } else {
                MostrarMensagem("Descartando envio de e-mail por motivo de erro", lcArqOrigem);
                memoCorpo.SetText(std::string(kNaoEnviado) + "\r\n" + erro);
                platform::WriteAnsiTextFile(caminhoLog, memoCorpo.Text());
                platform::CreateDirectory(pastaErros);
                if (!platform::MoveFileReplace(lcArqOrigem, pastaErros + lcArq.name))
                    ignorar.insert(platform::AsciiLower(lcArq.name));  // tried again next cycle
            }
        }
    }
}

}  // namespace lmv
