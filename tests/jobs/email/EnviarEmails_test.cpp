// The e-mail stage end to end: option files, body and attachments in a temporary application
// folder, sent to aiosmtpd (AUTH on) or to the rule-driven responder, then the files, logs
// and counters the stage leaves behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "AiosmtpdPeer.h"
#include "Links.h"
#include "MailReader.h"
#include "OnlyOn.h"
#include "Processes.h"
#include "SmtpResponder.h"
#include "StageTest.h"
#include "jobs/EmailJob.h"
#include "mail/mime/codecs.h"
#include "mail/net/digests.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/textfile.h"

namespace lmv {
namespace {

namespace fs = std::filesystem;

// A binary attachment with every byte value, so no encoding step can hide a loss.
std::string AllBytes(int seed) {
    std::string s;
    for (int k = 0; k < 3000; ++k) s += char((k * 7 + seed) & 0xFF);
    return s;
}

std::string Md5(const std::string& bytes) {
    return mail::HexLower(mail::Md5Digest(bytes));
}

class EnviarEmailsTest : public test::StageTest {
protected:
    // Files as the Windows programs of the installation write them: Windows-1252, CR LF.
    void WriteAnsi(const std::string& relative, const std::string& utf8) {
        app.Write(relative, platform::Utf8ToAnsi(utf8));
    }
    void WriteJob(const std::string& name, const std::string& port, const std::string& extra,
                  const std::string& password = "s3cret") {
        WriteAnsi("EDI/" + name, "-h127.0.0.1\r\n-p" + port + "\r\n-luvelos\r\n-lp" + password +
                                     "\r\n-fvelos@loja.test\r\n" + extra);
    }
    std::string Log(const std::string& name) { return app.Read("EDI/LOG/2026-12/" + name); }
};

TEST_F(EnviarEmailsTest, JobWithTwoRecipientsBodyAndTwoAttachmentsArrivesOnce) {
    test::AiosmtpdPeer peer({.user = "velos", .password = "s3cret"});
    WriteAnsi("corpo.txt",
              "Olá, Ana!\r\nSegue o relatório de março.\r\nAtenção: não responda.\r\n");
    app.Write("anexos/nota fiscal.pdf", AllBytes(1));
    app.Write("anexos/boleto.bin", AllBytes(2));
    WriteJob("ENVIO01.smt", peer.PortText(),
             "-tana@cliente.test;beto@cliente.test\r\n"
             "-sRelatório de vendas de março às 10h\r\n"
             "-icorpo.txt\r\n"
             "-aanexos/nota fiscal.pdf\r\n"
             "-aanexos\\boleto.bin\r\n");

    form.EnviarEmails();

    ASSERT_EQ(peer.WaitForMessages(1), 1u);
    EXPECT_EQ(peer.Envelope(0),
              "FROM velos@loja.test\nTO ana@cliente.test\nTO beto@cliente.test\nAUTH velos\n");
    const std::string shown = test::ReadBackWithPython(peer.Messages()[0]);
    const std::string expected =
        "subject: 'Relatório de vendas de março às 10h'\n"
        "from: 'velos@loja.test' 'velos@loja.test'\n"
        "to: 'ana@cliente.test' 'ana@cliente.test'\n"
        "cc: '' 'beto@cliente.test'\n"
        // The text part starts with the UTF-8 byte-order mark the composer always writes.
        // (the break after the last line belongs to the boundary that follows it)
        "text: text/plain '\\ufeffOlá, Ana!\\nSegue o relatório de março.\\nAtenção: não "
        "responda.'\n"
        "file: 'nota fiscal.pdf' application/pdf 3000 " +
        Md5(AllBytes(1)) + "\n" + "file: 'boleto.bin' application/octet-stream 3000 " +
        Md5(AllBytes(2)) + "\n";
    EXPECT_EQ(shown, expected);

    EXPECT_TRUE(app.Exists("EDI/LOG/2026-12/ENVIO01.smt"));
    EXPECT_FALSE(app.Exists("EDI/ENVIO01.smt"));
    EXPECT_FALSE(app.Exists("anexos/nota fiscal.pdf"));
    EXPECT_FALSE(app.Exists("anexos/boleto.bin"));
    EXPECT_EQ(Log("ENVIO01.log"), "Email enviado com sucesso");
    EXPECT_EQ(form.it_iQtdeEmailEnviado, 1);
    EXPECT_TRUE(HasStatus("Enviando E-mail", app.Folder() + "EDI\\ENVIO01.smt"));
}

TEST_F(EnviarEmailsTest, RefusedLoginFilesTheJobIntoErrosWithTheExactLog) {
    test::AiosmtpdPeer peer({.user = "velos", .password = "s3cret"});
    app.Write("a.pdf", "pdf");
    WriteJob("ENVIO02.smt", peer.PortText(), "-tana@cliente.test\r\n-sx\r\n-aa.pdf\r\n", "errada");

    form.EnviarEmails();

    EXPECT_TRUE(peer.Messages().empty());
    EXPECT_TRUE(app.Exists("EDI/Erros/ENVIO02.smt"));
    EXPECT_FALSE(app.Exists("EDI/ENVIO02.smt"));
    EXPECT_TRUE(app.Exists("a.pdf")) << "attachments stay for a new attempt";
    // The two lines people know, then the server's own words.
    EXPECT_EQ(Log("ENVIO02.log"),
              "Email n\xe3o enviado\r\nSMTP Error: Unable to Login.\r\n"
              "535 5.7.8 Authentication credentials invalid");
    EXPECT_EQ(form.it_iQtdeEmailEnviado, 0);
    EXPECT_EQ(form.it_iQtdeEmailErro, 1);
    EXPECT_TRUE(HasStatus("Descartando envio de e-mail por motivo de erro",
                          app.Folder() + "EDI\\ENVIO02.smt"));
}

TEST_F(EnviarEmailsTest, PendingPdfJobHoldsEveryMessageBack) {
    test::AiosmtpdPeer peer({.user = "velos", .password = "s3cret"});
    app.Write("PDF/REL01.T2P", "job");
    app.Write("PDF/RELAY.SMT", "-tana@cliente.test\r\n");
    WriteJob("ENVIO03.smt", peer.PortText(), "-tana@cliente.test\r\n-sx\r\n");

    form.EnviarEmails();

    EXPECT_TRUE(app.Exists("EDI/ENVIO03.smt"));
    EXPECT_TRUE(app.Exists("EDI/RELAY.SMT")) << "relayed from PDF even while waiting";
    EXPECT_FALSE(app.Exists("EDI/LOG/2026-12/ENVIO03.log"));
    EXPECT_EQ(form.it_iQtdeEmailEnviado, 0);
    EXPECT_TRUE(HasStatus("Abortado o envio do e-mail para aguardar geração de PDF...",
                          app.Folder() + "EDI\\ENVIO03.smt"));
    EXPECT_TRUE(peer.Messages().empty());

    // The conversion is done: the next cycle sends.
    fs::remove(app.Path() / "PDF/REL01.T2P");
    fs::remove(app.Path() / "EDI/RELAY.SMT");
    form.EnviarEmails();
    EXPECT_EQ(peer.WaitForMessages(1), 1u);
    EXPECT_EQ(form.it_iQtdeEmailEnviado, 1);
}

TEST_F(EnviarEmailsTest, TwoOptionFilesGoOutInOneRun) {
    test::AiosmtpdPeer peer({.user = "velos", .password = "s3cret"});
    WriteJob("A.smt", peer.PortText(), "-tana@cliente.test\r\n-sprimeiro\r\n");
    WriteJob("b.SMT", peer.PortText(), "-tbeto@cliente.test\r\n-ssegundo\r\n");

    form.EnviarEmails();

    EXPECT_EQ(peer.WaitForMessages(2), 2u);
    EXPECT_EQ(form.it_iQtdeEmailEnviado, 2);
    EXPECT_EQ(Log("A.log"), "Email enviado com sucesso");
    EXPECT_EQ(Log("b.log"), "Email enviado com sucesso");
    EXPECT_EQ(std::count(clock.sleeps.begin(), clock.sleeps.end(), 1000u), 1);
}

// Option lines, read through the rule-driven responder: what reaches the server, and the
// component's settings the job left behind.
TEST_F(EnviarEmailsTest, OptionLines) {
    test::SmtpResponder server;
    struct Case {
        const char* name;
        std::string lines;
        std::vector<std::string> rcpt;
        std::string port;  // "" : the responder's
    };
    const std::vector<Case> cases = {
        {"trailing semicolon adds nobody",
         "-ta@x.test;b@x.test;\r\n",
         {"a@x.test", "b@x.test"},
         ""},
        {"lines of -t add up", "-ta@x.test\r\n-tb@x.test\r\n", {"a@x.test", "b@x.test"}, ""},
        {"subject holding other options sets the subject only",
         "-ta@x.test\r\n-sveja -f e -a aqui\r\n",
         {"a@x.test"},
         ""},
        {"later line wins", "-ta@x.test\r\n-hnowhere.invalid\r\n-h127.0.0.1\r\n", {"a@x.test"}, ""},
        {"option texts match case-sensitively", "-ta@x.test\r\n-Tz@x.test\r\n", {"a@x.test"}, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "C" + std::to_string(n++) + ".smt";
        WriteJob(name, server.PortText(), c.lines);
        const auto before = server.Sessions().size();
        form.EnviarEmails();
        const auto sessions = server.Sessions();
        ASSERT_EQ(sessions.size(), before + 1);
        std::vector<std::string> rcpt;
        for (const auto& cmd : sessions.back())
            if (cmd.rfind("RCPT TO:<", 0) == 0) rcpt.push_back(cmd.substr(9, cmd.size() - 10));
        EXPECT_EQ(rcpt, c.rcpt);
        EXPECT_EQ(Log(name.substr(0, name.size() - 4) + ".log"), "Email enviado com sucesso");
    }
    EXPECT_NE(server.Messages().at(2).find("Subject: veja -f e -a aqui"), std::string::npos);
}

TEST_F(EnviarEmailsTest, ValuesAreTakenUntrimmedAndABadPortGives465) {
    WriteAnsi("EDI/P.smt", "-h 127.0.0.1\r\n-pabc\r\n-tana@x.test\r\n");
    form.EnviarEmails();
    EXPECT_EQ(form.MailSender1.Host(), " 127.0.0.1");
    EXPECT_EQ(form.MailSender1.Port(), "465");
    EXPECT_TRUE(form.MailSender1.SetSSL()) << "port 465 speaks TLS from the first byte";
    EXPECT_TRUE(app.Exists("EDI/Erros/P.smt"));

    WriteAnsi("EDI/Q.smt", "-p  2525\r\n");
    form.EnviarEmails();
    EXPECT_EQ(form.MailSender1.Port(), "2525");
    EXPECT_FALSE(form.MailSender1.SetSSL());
}

TEST_F(EnviarEmailsTest, JobWithoutBodyFileSendsAnEmptyBodyNotAnotherJobsText) {
    test::SmtpResponder server;
    WriteJob("A.smt", server.PortText(), "-ta@x.test\r\n-sfirst\r\n");  // before any job: "Memo1"
    form.EnviarEmails();
    WriteJob("B.smt", server.PortText(), "-tb@x.test\r\n-ssecond\r\n");  // after a success log
    form.EnviarEmails();
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& m : messages) {
        EXPECT_EQ(m.find("Memo1"), std::string::npos);
        EXPECT_EQ(m.find("sucesso"), std::string::npos);
        EXPECT_EQ(m.find("text/plain"), std::string::npos);
    }
}

TEST_F(EnviarEmailsTest, LongBodyLinesAreNotWrapped) {
    test::SmtpResponder server;
    const std::string line(300, 'x');
    WriteAnsi("corpo.txt", "curta\r\n" + line + " fim\r\n");
    WriteJob("A.smt", server.PortText(), "-ta@x.test\r\n-icorpo.txt\r\n");
    form.EnviarEmails();
    const std::string m = server.Messages().at(0);
    // Quoted-printable cuts long lines with soft breaks only: joined again, one line.
    std::string joined;
    for (std::size_t at = 0; at < m.size();) {
        auto eol = m.find("\r\n", at);
        std::string l = m.substr(at, eol - at);
        at = eol + 2;
        if (!l.empty() && l.back() == '=')
            l.pop_back(), joined += l;
        else
            joined += l + "\n";
    }
    EXPECT_NE(joined.find(line + " fim\n"), std::string::npos);
}

TEST_F(EnviarEmailsTest, UnreadableBodyFailsTheJobWithTheFileError) {
    test::SmtpResponder server;
    WriteJob("A.smt", server.PortText(), "-ta@x.test\r\n-inao_existe.txt\r\n");
    form.EnviarEmails();
    const std::string log = Log("A.log");
    EXPECT_EQ(log.rfind("Email n\xe3o enviado\r\n", 0), 0u);
    EXPECT_NE(log.find("nao_existe.txt"), std::string::npos) << log;
    EXPECT_TRUE(app.Exists("EDI/Erros/A.smt"));
    EXPECT_TRUE(server.Sessions().empty());
}

// A job whose option file cannot be filed after a successful send stays in EDI, but it
// is never sent again; its move is tried again on every run until it succeeds.
TEST_F(EnviarEmailsTest, SentJobWhoseMoveFailsIsHeldBackAndNeverSentTwice) {
    test::SmtpResponder server;
    app.Write("a.pdf", "pdf");
    WriteJob("A.smt", server.PortText(), "-ta@x.test\r\n-aa.pdf\r\n");
    fs::create_directories(app.Path() / "EDI/LOG/2026-12/A.smt");  // the move cannot replace it

    form.EnviarEmails();  // must still come to an end
    EXPECT_EQ(server.Messages().size(), 1u);
    EXPECT_TRUE(app.Exists("EDI/A.smt"));
    EXPECT_FALSE(app.Exists("a.pdf"));
    EXPECT_EQ(Log("A.log"), "Email enviado com sucesso");

    form.EnviarEmails();
    EXPECT_EQ(server.Messages().size(), 1u);
    EXPECT_TRUE(app.Exists("EDI/A.smt"));

    // A restart forgets nothing: the delivery is on disk.
    TFrmPrincipal restarted{view};
    restarted.EnviarEmails();
    EXPECT_EQ(server.Messages().size(), 1u);
    EXPECT_TRUE(app.Exists("EDI/A.smt"));

    fs::remove(app.Path() / "EDI/LOG/2026-12/A.smt");
    restarted.EnviarEmails();
    EXPECT_EQ(server.Messages().size(), 1u);
    EXPECT_FALSE(app.Exists("EDI/A.smt"));
    EXPECT_TRUE(fs::is_regular_file(app.Path() / "EDI/LOG/2026-12/A.smt"));
    EXPECT_EQ(form.it_iQtdeEmailEnviado, 1);
}

TEST_F(EnviarEmailsTest, FailedJobWhoseMoveFailsEndsTheRunAndIsTriedNextCycle) {
    test::SmtpResponder server({.acceptLogin = false});
    WriteJob("A.smt", server.PortText(), "-ta@x.test\r\n");
    fs::create_directories(app.Path() / "EDI/Erros/A.smt");
    form.EnviarEmails();
    EXPECT_EQ(server.Count("AUTH PLAIN"), 3);
    EXPECT_TRUE(app.Exists("EDI/A.smt"));
    form.EnviarEmails();
    EXPECT_EQ(server.Count("AUTH PLAIN"), 6);
}

TEST_F(EnviarEmailsTest, LogThatCannotBeWrittenLeavesTheStage) {
    test::SmtpResponder server;
    WriteJob("A.smt", server.PortText(), "-ta@x.test\r\n");
    fs::create_directories(app.Path() / "EDI/LOG/2026-12/A.log");
    EXPECT_THROW(form.EnviarEmails(), platform::FileError);
    EXPECT_TRUE(app.Exists("EDI/LOG/2026-12/A.smt")) << "filed before the log was written";
}

TEST_F(EnviarEmailsTest, RelayNeverReplacesAWaitingJob) {
    app.Write("PDF/X.smt", "from pdf");
    app.Write("PDF/Y.smt", "new");
    app.Write("EDI/X.smt", "waiting");
    app.Write("PDF/REL.T2P", "job");  // keeps the stage from sending
    form.EnviarEmails();
    EXPECT_EQ(app.Read("EDI/X.smt"), "waiting");
    EXPECT_EQ(app.Read("PDF/X.smt"), "from pdf");
    EXPECT_EQ(app.Read("EDI/Y.smt"), "new");
}

void SetEnvironment(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}

// A crash between the server's acceptance and the filing: the next start files the job and
// sends nothing. The first monitor is this test program started again on the same folder (the
// variable below names it), which dies right after the delivery was recorded, as a kill would
// end it.
constexpr const char* kFirstMonitorFolder = "LMV_TEST_FIRST_MONITOR_FOLDER";

TEST_F(EnviarEmailsTest, CrashAfterDeliveryIsFiledAtRestartNotSentAgain) {
    if (const char* folder = std::getenv(kFirstMonitorFolder)) {
        platform::SetApplicationFolder(folder);
        TFrmPrincipal first{view};
        SetAfterDeliveryRecorded([] { std::_Exit(42); });
        first.EnviarEmails();
        std::_Exit(1);  // the hook never ran
    }
    test::AiosmtpdPeer peer({.user = "velos", .password = "s3cret"});
    app.Write("a.pdf", "pdf");
    WriteJob("ENVIO07.smt", peer.PortText(), "-tana@cliente.test\r\n-sx\r\n-aa.pdf\r\n");

    SetEnvironment(kFirstMonitorFolder, app.Folder());
    const test::ProgramResult first = test::RunProgram(
        platform::ExecutablePath(),
        {"--gtest_filter=EnviarEmailsTest.CrashAfterDeliveryIsFiledAtRestartNotSentAgain"});
    SetEnvironment(kFirstMonitorFolder, "");
    ASSERT_EQ(first.exitCode, 42) << first.out << first.err;
    ASSERT_EQ(peer.WaitForMessages(1), 1u);
    EXPECT_TRUE(app.Exists("EDI/ENVIO07.smt")) << "killed before the filing";
    EXPECT_TRUE(app.Exists("a.pdf"));

    TFrmPrincipal restarted{view};
    restarted.EnviarEmails();

    EXPECT_EQ(peer.Messages().size(), 1u);
    EXPECT_TRUE(app.Exists("EDI/LOG/2026-12/ENVIO07.smt"));
    EXPECT_FALSE(app.Exists("EDI/ENVIO07.smt"));
    EXPECT_FALSE(app.Exists("a.pdf"));
    EXPECT_EQ(Log("ENVIO07.log"), "Email enviado com sucesso");
    EXPECT_EQ(app.Read("EDI/LOG/entregues.lst"), "");

    // A new job that happens to reuse the name is a new job: it is sent.
    WriteJob("ENVIO07.smt", peer.PortText(), "-tana@cliente.test\r\n-soutro\r\n");
    restarted.EnviarEmails();
    EXPECT_EQ(peer.WaitForMessages(2), 2u);
}

struct EscapeCase {
    const char* name;
    const char* line;  // the option line that names a path
};

class EmailPathEscape : public test::StageTest, public testing::WithParamInterface<EscapeCase> {
protected:
    std::string Log(const std::string& name) { return app.Read("EDI/LOG/2026-12/" + name); }
};

// Nothing outside the application folder is mailed or deleted because an option file says so,
// and nothing that is not a plain file is read (a device or a pipe would be read for ever).
TEST_P(EmailPathEscape, JobIsRefusedAndNothingOutsideIsTouched) {
    if (std::string_view(GetParam().name).ends_with("Pipe"))
        LMV_LINUX_ONLY(
            "named pipes in a folder are a Linux file-system object; under Wine one "
            "reads as an empty file, and Windows keeps its pipes under \\\\.\\pipe\\");
    test::SmtpResponder server;
    test::TempFolder outside;
    outside.Write("segredo.txt", "segredo");
    ASSERT_TRUE(test::MakeLink(outside.Path() / "segredo.txt", app.Path() / "link.txt"));
    fs::create_directories(app.Path() / "pasta");
    ASSERT_TRUE(test::MakeFifo(app.Path() / "fila"));
    // "../" reaches the temporary folder that holds both.
    std::string line = GetParam().line;
    for (auto at = line.find("OUTSIDE"); at != std::string::npos; at = line.find("OUTSIDE"))
        line.replace(at, 7, outside.Path().filename().string());
    for (auto at = line.find("ABS"); at != std::string::npos; at = line.find("ABS"))
        line.replace(at, 3, test::Utf8Path(outside.Path()));
    app.Write("EDI/X.smt", "-h127.0.0.1\r\n-p" + server.PortText() +
                               "\r\n-luvelos\r\n-lps3cret\r\n-fvelos@loja.test\r\n-ta@x.test\r\n" +
                               line + "\r\n");

    form.EnviarEmails();

    EXPECT_TRUE(server.Messages().empty());
    EXPECT_TRUE(app.Exists("EDI/Erros/X.smt"));
    EXPECT_TRUE(fs::exists(outside.Path() / "segredo.txt"));
    const std::string log = Log("X.log");
    EXPECT_EQ(log.rfind("Email n\xe3o enviado\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("refused"), std::string::npos) << log;
    EXPECT_EQ(form.it_iQtdeEmailErro, 1);
}

INSTANTIATE_TEST_SUITE_P(EnviarEmails, EmailPathEscape,
                         testing::Values(EscapeCase{"AttachmentUpAndOut",
                                                    "-a../OUTSIDE/segredo.txt"},
                                         EscapeCase{"AttachmentAbsolute", "-aABS/segredo.txt"},
                                         EscapeCase{"AttachmentLinkOut", "-alink.txt"},
                                         EscapeCase{"AttachmentDevice", "-a/dev/zero"},
                                         EscapeCase{"AttachmentFolder", "-apasta"},
                                         EscapeCase{"AttachmentPipe", "-afila"},
                                         EscapeCase{"BodyUpAndOut", "-i..\\OUTSIDE\\segredo.txt"},
                                         EscapeCase{"BodyAbsolute", "-iABS/segredo.txt"},
                                         EscapeCase{"BodyPipe", "-ifila"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A port outside 1..65535 would wrap around to another one: the job fails and says why.
TEST_F(EnviarEmailsTest, PortOutOfRangeFailsTheJob) {
    for (const char* port : {"70000", "0", "-25"}) {
        WriteJob("P.smt", port, "-ta@x.test\r\n");
        form.EnviarEmails();
        EXPECT_TRUE(app.Exists("EDI/Erros/P.smt")) << port;
        EXPECT_EQ(Log("P.log"), std::string("Email n\xe3o enviado\r\nSMTP port out of range (1 to "
                                            "65535): ") +
                                    (std::string(port) == "-25" ? "-25" : port));
    }
}

// Folders and files the monitor makes hold passwords and messages: the user's alone.
TEST_F(EnviarEmailsTest, FoldersAndLogsItMakesAreTheUsersAlone) {
    LMV_LINUX_ONLY(
        "checks permission bits; on Windows what the monitor makes keeps the ACL it inherits");
    test::SmtpResponder server;
    WriteJob("A.smt", server.PortText(), "-ta@x.test\r\n");
    form.EnviarEmails();
    auto mode = [&](const std::string& relative) {
        return unsigned(fs::status(app.Path() / relative).permissions() & fs::perms::all);
    };
    EXPECT_EQ(mode("EDI/LOG"), 0700u);
    EXPECT_EQ(mode("EDI/LOG/2026-12"), 0700u);
    EXPECT_EQ(mode("EDI/LOG/2026-12/A.log"), 0600u);
}

// The settings file holds the report's password: the monitor closes it to other users.
TEST_F(EnviarEmailsTest, SettingsFileWithAPasswordIsTightened) {
    LMV_LINUX_ONLY(
        "checks permission bits; on Windows the settings file keeps the ACL it inherits");
    app.Write("lumetraMonitorVelos.ini", "[EmailAutomatico]\r\nPassword=s3cret\r\n");
    const auto ini = app.Path() / "lumetraMonitorVelos.ini";
    fs::permissions(ini, fs::perms(0644));
    form.EnviarEmails();
    EXPECT_EQ(fs::status(ini).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_TRUE(view.warnings.empty());
}

}  // namespace
}  // namespace lmv
