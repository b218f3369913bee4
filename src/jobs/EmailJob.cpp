// The option file of an e-mail job: its lines read into an EmailJob and the mail component
// filled from them.
#include "jobs/EmailJob.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/Settings.h"
#include "platform/asciitext.h"
#include "platform/containment.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace lmv {

namespace {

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

// An "-a" or "-i" value as a real path inside the application folder, or an EmailJobError
// that says why not. Nothing (without an error) for a file that does not exist: a missing
// attachment is passed over, a missing body file fails with the platform's own text.
struct ArquivoDoJob {
    std::string caminho;  // real path inside the application folder
    bool existe = false;
};

ArquivoDoJob ResolverArquivo(const std::string& pasta, const std::string& valor, const char* papel,
                             std::int64_t limite) {
    const auto caminho = platform::ResolveInside(pasta, valor);
    if (!caminho)
        throw EmailJobError(std::string(papel) +
                            " refused: it lies outside the application folder: " + valor);
    if (!platform::FileExists(*caminho) && !platform::DirectoryExists(*caminho))
        return {*caminho, false};
    if (!platform::ResolveInside(pasta, valor, platform::PathUse::File))
        throw EmailJobError(std::string(papel) + " refused: not a regular file: " + valor);
    if (platform::FileSize(*caminho) > limite)
        throw EmailJobError(std::string(papel) + " refused: larger than " +
                            std::to_string(limite / (1024 * 1024)) + " MiB: " + valor);
    return {*caminho, true};
}

}  // namespace

bool PermitirSenhaSemTLS(const std::string& pasta) {
    // The settings file of the monitor, beside the job folders.
    const std::string valor = platform::AsciiLower(platform::Trim(platform::GetPrivateProfileString(
        "Seguranca", "PermitirSenhaSemTLS", "", pasta + kSettingsFile)));
    return valor == "1" || valor == "sim" || valor == "true";
}

std::vector<std::string> AnexosDoJob(const std::vector<std::string>& linhas,
                                     const std::string& pasta) {
    std::vector<std::string> anexos;
    for (const auto& linha : linhas) {
        if (!linha.starts_with("-a")) continue;
        if (auto caminho = platform::ResolveInside(pasta, linha.substr(2)))
            anexos.push_back(std::move(*caminho));
    }
    return anexos;
}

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
            const auto corpoArquivo = ResolverArquivo(pasta, valor, "Body file", kMaxBodyFileBytes);
            // A missing body file fails with the platform's own text.
            corpo.LoadFromFile(corpoArquivo.existe ? corpoArquivo.caminho : pasta + "\\" + valor);
            opcoes.temCorpo = true;
        } else {  // "-a"
            auto anexo = ResolverArquivo(pasta, valor, "Attachment", kMaxAttachmentBytes);
            if (anexo.existe) mail.AddAttachment(anexo.caminho, "");
            opcoes.anexos.push_back(std::move(anexo.caminho));
        }
    }
    return opcoes;
}

void PreencherEmail(const EmailJob& opcoes, const TextBuffer& corpo, mail::TMailSender& mail) {
    // A port outside 1..65535 would wrap around to another one.
    if (opcoes.port < 1 || opcoes.port > 65535)
        throw EmailJobError("SMTP port out of range (1 to 65535): " + std::to_string(opcoes.port));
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

}  // namespace lmv
