// The daily report: when it is due, what it says, and which counters start again from zero.
#include <gtest/gtest.h>

#include "AiosmtpdPeer.h"
#include "MailReader.h"
#include "SmtpResponder.h"
#include "StageTest.h"
#include "StderrCapture.h"
#include "monitor/Settings.h"

namespace lmv {
namespace {

// Each test writes the settings file and sets the counters before calling the stage; the clock is
// moved only when the time of day matters.
class RelatorioTest : public test::StageTest {
protected:
    // The username also serves as the SMTP login, as the AUTH line of the envelope shows; an empty
    // password is enough to leave the settings incomplete.
    void Settings(const std::string& port, const std::string& password = "s3cret") {
        app.Write("lumetraMonitorVelos.ini",
                  "[EmailAutomatico]\r\nHost=127.0.0.1\r\nPort=" + port +
                      "\r\nUsername=velos@loja.test\r\nPassword=" + password +
                      "\r\nDestinatario=gerente@loja.test\r\n");
    }
    // The arguments come in the order the report body lists them, so Counters(1, 2, 3, 4, 5, 6)
    // gives body lines that read 1 to 6 from top to bottom.
    void Counters(int e, int p, int c, int d, int t, int pe) {
        form.it_iQtdeEmailEnviado = e;
        form.it_iQtdeConvertidoPDF = p;
        form.it_iQtdeCompactado = c;
        form.it_iQtdeDescompactado = d;
        form.it_iQtdeErroGravacao = t;
        form.it_iQtdeConvertidoPDF_ERRO = pe;
    }
    // Every date is in December 2026; the report subject shows the clock's day, 15/12/2026 here
    // when At is not called.
    void At(int day, int h, int m, int s) { clock.Set({2026, 12, day, h, m, s, 0}); }
};

TEST_F(RelatorioTest, StartUpReportReachesItsRecipientWithTheCounters) {
    test::AiosmtpdPeer peer({.user = "velos@loja.test", .password = "s3cret"});
    Settings(peer.PortText());
    form.FormCreate();
    Counters(1, 2, 3, 4, 5, 6);

    // No time is set: the first call after FormCreate is due because it is the start-up report.
    form.EnviarRelatorioDiario();

    ASSERT_EQ(peer.WaitForMessages(1), 1u);
    EXPECT_EQ(peer.Envelope(0),
              "FROM velos@loja.test\nTO gerente@loja.test\nAUTH velos@loja.test\n");
    EXPECT_EQ(test::ReadBackWithPython(peer.Messages()[0]),
              "subject: 'lumetra Monitor Velos - Relatório do dia 15/12/2026'\n"
              "from: 'velos@loja.test' 'velos@loja.test'\n"
              "to: 'gerente@loja.test' 'gerente@loja.test'\n"
              "text: text/plain '\\ufeffRelatório de Execução:\\n"
              "1 e-mails foram enviados\\n"
              "2 arquivos foram convertidos para PDF\\n"
              "3 arquivos foram compactados\\n"
              "4 arquivos foram descompactados\\n"
              "\\n"
              "Relatório de Erros:\\n"
              "5 erros na gravação do TMP do PDF\\n"
              "6 arquivos foram convertidos com erro para PDF'\n");
    // After a send, the five daily counters go back to zero; the PDF conversion error count is
    // left as it was.
    EXPECT_EQ(form.it_iQtdeEmailEnviado, 0);
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 0);
    EXPECT_EQ(form.it_iQtdeCompactado, 0);
    EXPECT_EQ(form.it_iQtdeDescompactado, 0);
    EXPECT_EQ(form.it_iQtdeErroGravacao, 0);
    EXPECT_EQ(form.it_iQtdeConvertidoPDF_ERRO, 6) << "kept: a running total";
    EXPECT_TRUE(HasStatus("Enviando Email automático", ""));
}

TEST_F(RelatorioTest, NumbersUseTheThousandsSeparator) {
    test::SmtpResponder server;
    Settings(server.PortText());
    form.FormCreate();
    // The body groups digits with dots, so 1234567 reads 1.234.567 and 1000 reads 1.000.
    Counters(1234567, 0, 0, 0, 0, 1000);
    form.EnviarRelatorioDiario();
    const std::string m = server.Messages().at(0);
    EXPECT_NE(m.find("1.234.567 e-mails foram enviados"), std::string::npos) << m;
    EXPECT_NE(m.find("1.000 arquivos foram convertidos com erro para PDF"), std::string::npos);
}

// Start at 10:00 on the 15th; each row is one later cycle and whether it sends.
TEST_F(RelatorioTest, DueAtStartUpAndThenDailyFrom2100) {
    test::SmtpResponder server;
    Settings(server.PortText());
    At(15, 10, 0, 0);
    form.FormCreate();
    struct Row {
        int day, h, m, s;
        bool sends;
    };
    // Reading down the rows, 10:00:02 on the 15th sends as the first cycle. Nothing more goes out
    // that day, not even at 21:00. On the 16th, 20:59:59 is too early and 21:00:00 sends, then
    // 21:00:02 does not. Any time from 21:00 on a later day sends, as 21:05:07 on the 17th and
    // 23:59:59 on the 18th do.
    const Row rows[] = {
        {15, 10, 0, 2, true},                            // first cycle
        {15, 10, 0, 4, false},   {15, 21, 0, 0, false},  // the start day counts as reported
        {16, 20, 59, 59, false}, {16, 21, 0, 0, true},
        {16, 21, 0, 2, false},   {17, 21, 5, 7, true},  // 210507
        {18, 23, 59, 59, true},
    };
    std::size_t sent = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.day << " " << r.h << ":" << r.m << ":" << r.s);
        At(r.day, r.h, r.m, r.s);
        form.EnviarRelatorioDiario();
        if (r.sends) ++sent;
        EXPECT_EQ(server.Messages().size(), sent);
    }
    // In the raw message the subject is an encoded word: underscores stand for spaces and =2F for
    // "/", so this fragment is "do dia 18/12/2026".
    EXPECT_NE(server.Messages().back().find("do_dia_18=2F12=2F2026"), std::string::npos)
        << server.Messages().back();
}

TEST_F(RelatorioTest, IncompleteSettingsSendNothingAndResetNothing) {
    test::SmtpResponder server;
    Settings(server.PortText(), "");
    At(15, 10, 0, 0);
    form.FormCreate();
    Counters(1, 1, 1, 1, 1, 1);
    form.EnviarRelatorioDiario();
    // The start-up flag is cleared even though incomplete settings stopped the send.
    EXPECT_FALSE(form.it_bExcutarAberturaSistema) << "the first-cycle test is not repeated";
    EXPECT_TRUE(HasStatus("Enviando Email automático", ""));
    At(16, 21, 0, 0);
    form.EnviarRelatorioDiario();
    form.EnviarRelatorioDiario();  // still due: tested again in every evening cycle
    // There is one status for each of the three calls, so every evening call tests the settings
    // again.
    EXPECT_EQ(view.statuses.size(), 3u);
    EXPECT_TRUE(server.Sessions().empty());
    EXPECT_EQ(form.it_iQtdeEmailEnviado, 1);

    // The next call sends without a restart, so the stage reads the settings file again on each
    // call.
    Settings(server.PortText());  // completed during the evening
    form.EnviarRelatorioDiario();
    EXPECT_EQ(server.Messages().size(), 1u);
}

TEST_F(RelatorioTest, RefusedReportStillCountsAsReported) {
    // The responder rejects the message only after the final "." of DATA, so the report is
    // composed in full before the server refuses it.
    test::SmtpResponder server({.dataReply = "554 5.7.1 Refused"});
    Settings(server.PortText());
    At(15, 10, 0, 0);
    form.FormCreate();
    Counters(1, 2, 3, 4, 5, 6);
    EXPECT_NO_THROW(form.EnviarRelatorioDiario());
    EXPECT_EQ(server.Count("DATA"), 1);  // after the final ".", never a second DATA
    EXPECT_EQ(form.it_iQtdeEmailEnviado, 0);
    EXPECT_EQ(form.it_iQtdeConvertidoPDF_ERRO, 6);
    // The day is recorded as reported and the daily counters are cleared, yet no error box
    // appears.
    EXPECT_EQ(form.it_dDataControleEnvioEmail, clock.Now().DayNumber());
    EXPECT_TRUE(view.errors.empty());
}

TEST_F(RelatorioTest, PortThatIsNotANumberEscapesTheStage) {
    Settings("abc");
    form.FormCreate();
    Counters(1, 1, 1, 1, 1, 1);
    // The exception leaves the stage after the start-up flag is cleared but before any counter is
    // reset.
    EXPECT_THROW(form.EnviarRelatorioDiario(), ConvertError);
    EXPECT_FALSE(form.it_bExcutarAberturaSistema);
    EXPECT_EQ(form.it_iQtdeEmailEnviado, 1);
}

// The monitor writes an empty Port itself when it adds the mail section: that is an incomplete
// setting, not an error. Nothing is sent, nothing stops, and the trace says why.
TEST_F(RelatorioTest, EmptyPortSendsNothingAndDoesNotStop) {
    Settings("");
    form.FormCreate();
    Counters(1, 1, 1, 1, 1, 1);
    // The capture is opened before the call so the trace line lands in the capture file; Text
    // restores standard error before reading it back.
    test::StderrCapture trace;
    EXPECT_NO_THROW(form.EnviarRelatorioDiario());
    const std::string text = trace.Text();
    EXPECT_NE(text.find("relatório diário: não enviado: configurações incompletas em "
                        "[EmailAutomatico] (Port)"),
              std::string::npos)
        << text;
    // The counters keep their values because nothing was sent.
    EXPECT_EQ(form.it_iQtdeEmailEnviado, 1);
}

}  // namespace
}  // namespace lmv
