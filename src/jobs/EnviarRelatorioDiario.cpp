// The daily activity report: mailed at the first cycle after start-up and then once a day from
// 21:00, with the job counters, which then start again from zero (the PDF-error counter keeps
// its running total).
#include <exception>
#include <string>
#include <utility>

#include "jobs/EmailJob.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/clock.h"
#include "platform/numformat.h"
#include "platform/paths.h"
#include "platform/textfile.h"
#include "platform/tracelog.h"

namespace lmv {

namespace {

// Job name under which every trace line of this report is written.
constexpr const char* kRelatorio = "relatório diário";

// "dd/mm/yyyy" with the system's date separator.
std::string DataDoDia(const platform::DateTime& agora) {
    return platform::ZeroPadded(agora.day, 2) + platform::kDateSeparator +
           platform::ZeroPadded(agora.month, 2) + platform::kDateSeparator +
           platform::ZeroPadded(agora.year, 4);
}

}  // namespace

void TFrmPrincipal::EnviarRelatorioDiario() {
    const platform::DateTime agora = platform::Now();
    // Packs the time of day as hhmmss so that one integer comparison finds the window: 21:05:30
    // gives 210530, which passes 210000, while 20:59:59 gives 205959, which does not.
    const int horaDoDia = agora.hour * 10000 + agora.minute * 100 + agora.second;
    const std::int32_t hoje = agora.DayNumber();
    const bool devido =
        (hoje != it_dDataControleEnvioEmail && horaDoDia >= 210000) || it_bExcutarAberturaSistema;
    if (!devido) return;

    // Cleared before anything can fail or return, so the start-up send is attempted only once,
    // even when the settings turn out to be incomplete.
    it_bExcutarAberturaSistema = false;
    MostrarMensagem("Enviando Email automático", "");
    try {
        CarregarConfiguracaoEmail(platform::ApplicationFolder());
    } catch (const std::exception& e) {
        platform::TraceJob(kRelatorio, std::string("erro nas configurações: ") + e.what());
        // Rethrown after tracing, which leaves the day unmarked and the counters untouched.
        throw;
    }
    // Returning here also leaves the day unmarked, so within the 21:00 window each later call
    // checks and traces again.
    if (it_sDestinatario.empty() || it_sHost.empty() || it_sUsername.empty() ||
        it_sPassword.empty() || it_sPort == 0) {
        std::string faltam;
        // Names the empty settings in a fixed order, joined by commas: an empty port and password
        // give "Port, Password".
        for (auto [chave, vazia] : {std::pair{"Host", it_sHost.empty()},
                                    {"Port", it_sPort == 0},
                                    {"Username", it_sUsername.empty()},
                                    {"Password", it_sPassword.empty()},
                                    {"Destinatario", it_sDestinatario.empty()}})
            if (vazia) faltam += (faltam.empty() ? "" : ", ") + std::string(chave);
        platform::TraceJob(kRelatorio,
                           "não enviado: configurações incompletas em "
                           "[EmailAutomatico] (" +
                               faltam + ")");
        return;
    }

    // Every field is set anew after Clear, and the sender address doubles as the SMTP user name.
    MailSender1.Clear();
    MailSender1.IsHTML = false;
    MailSender1.From = it_sUsername;
    MailSender1.FromName = it_sUsername;
    MailSender1.SetHost(it_sHost);
    MailSender1.SetUsername(it_sUsername);
    MailSender1.SetPassword(it_sPassword);
    MailSender1.SetPort(std::to_string(it_sPort));
    MailSender1.UseTransportSecurityForPort();
    MailSender1.SetAllowPlainAuth(PermitirSenhaSemTLS(platform::ApplicationFolder()));
    MailSender1.AddAddress(it_sDestinatario, it_sDestinatario);

    auto linha = [](CounterLabel label, std::int32_t n) {
        return platform::FormatThousands(n) + " " + CounterSentence(label);
    };
    // Joins the lines with bare CR, with one blank line between the two sections, and the body
    // below is made from this text by SplitLines.
    const std::string texto = std::string(kExecutionReportCaption) + ":\r" +
                              linha(CounterLabel::EmailEnviado, it_iQtdeEmailEnviado) + "\r" +
                              linha(CounterLabel::ConvertidoPDF, it_iQtdeConvertidoPDF) + "\r" +
                              linha(CounterLabel::Compactado, it_iQtdeCompactado) + "\r" +
                              linha(CounterLabel::Descompactado, it_iQtdeDescompactado) + "\r" +
                              "\r" + kErrorReportCaption + ":\r" +
                              linha(CounterLabel::ErroGravacao, it_iQtdeErroGravacao) + "\r" +
                              linha(CounterLabel::ConvertidoPDF_ERRO, it_iQtdeConvertidoPDF_ERRO);
    MailSender1.Subject = "lumetra Monitor Velos - Relatório do dia " + DataDoDia(agora);
    MailSender1.AltBody() = platform::SplitLines(texto);

    try {
        MailSender1.Send(false);
        platform::TraceJob(kRelatorio, "enviado para " + it_sDestinatario);
    } catch (const std::exception& e) {
        // A failed report is not repeated: the day counts as reported all the same.
        const std::string& resposta = MailSender1.GetLastSmtpReply();
        platform::TraceJob(kRelatorio, std::string("erro: ") + e.what() +
                                           (resposta.empty() ? "" : "\n" + resposta));
    }

    // The day is marked with the date read at the start, not at the end, so a send that runs past
    // midnight does not skip the next day.
    it_dDataControleEnvioEmail = hoje;
    it_iQtdeEmailEnviado = 0;
    it_iQtdeConvertidoPDF = 0;
    it_iQtdeCompactado = 0;
    it_iQtdeDescompactado = 0;
    it_iQtdeErroGravacao = 0;
}

}  // namespace lmv
