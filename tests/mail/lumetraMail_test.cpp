// The administrators' mail tool, run from build/bin: one option file, sent once, nothing moved.
#include <gtest/gtest.h>

#include "AiosmtpdPeer.h"
#include "Processes.h"
#include "SmtpResponder.h"
#include "TempFolder.h"

namespace lmv {
namespace {

using Result = test::ProgramResult;

class MailToolTest : public testing::Test {
protected:
    // Runs the tool from the job folder.
    Result Run(const std::vector<std::string>& args) {
        // The tool runs from the build folder with the job folder as its working directory, so
        // relative option-file paths resolve there.
        return test::RunProgram(std::string(LMV_BIN_DIR) + "/lumetraMail", args,
                                dir.Path().string());
    }
    void WriteJob(const std::string& port, const std::string& password) {
        dir.Write("anexo.txt", "conteudo");
        // The body file holds byte 0xE1 for "á"; the dry run shows it as =C3=A1, so the tool turns
        // it into UTF-8.
        dir.Write("corpo.txt", "Ol\xe1!\r\n");
        dir.Write("job/ENVIO.smt", "-h127.0.0.1\r\n-p" + port + "\r\n-luvelos\r\n-lp" + password +
                                       "\r\n-fvelos@loja.test\r\n-tana@cliente.test\r\n"
                                       "-sTeste de conta\r\n-icorpo.txt\r\n-aanexo.txt\r\n");
    }
    test::TempFolder dir;
};

TEST_F(MailToolTest, SendsOnceAndLeavesEveryFileInPlace) {
    test::AiosmtpdPeer peer({.user = "velos", .password = "s3cret"});
    WriteJob(peer.PortText(), "s3cret");
    // With --verbose the SMTP dialogue goes to stderr with a "C: " prefix, and the AUTH argument
    // is masked as "****".
    const Result r = Run({"--verbose", "job/ENVIO.smt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(peer.WaitForMessages(1), 1u);
    EXPECT_TRUE(dir.Exists("job/ENVIO.smt"));
    EXPECT_TRUE(dir.Exists("anexo.txt"));
    // The tool neither moves the option file nor its attachment, and it creates no EDI folder.
    EXPECT_FALSE(dir.Exists("EDI"));
    EXPECT_NE(r.err.find("C: EHLO"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("C: AUTH PLAIN ****"), std::string::npos) << r.err;
    EXPECT_EQ((r.out + r.err).find("s3cret"), std::string::npos);
}

TEST_F(MailToolTest, DryRunPrintsTheMessageWithoutConnecting) {
    test::SmtpResponder server;
    WriteJob(server.PortText(), "s3cret");
    // Body and attachment paths are taken from --folder, the option file from here.
    const Result r = Run({"--dry-run", "--folder", dir.Folder(), dir.Folder() + "job/ENVIO.smt"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Subject: Teste de conta\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Ol=C3=A1!"), std::string::npos);
    EXPECT_NE(r.out.find("anexo.txt"), std::string::npos);
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos);
    // No session was opened, so the dry run never touches the server.
    EXPECT_TRUE(server.Sessions().empty());
}

TEST_F(MailToolTest, FailureShowsTheTextAndTheServersReply) {
    test::SmtpResponder server({.acceptLogin = false});
    WriteJob(server.PortText(), "errada");
    const Result r = Run({"job/ENVIO.smt"});
    // Exit code 1 on a failed send, with the error text on one line and the server's last reply on
    // the next.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "SMTP Error: Unable to Login.\n535 5.7.8 Authentication credentials invalid\n");

    // An option file that cannot be found also gives exit code 1, with a message naming the file.
    const Result gone = Run({"--folder", "/nonexistent", "job/NOPE.smt"});
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_NE(gone.err.find("NOPE.smt"), std::string::npos) << gone.err;
}

TEST_F(MailToolTest, WrongCommandLines) {
    // No arguments, an unknown option and two option files each give exit code 2 and the usage
    // text.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--bogus", "x.smt"}, {"a.smt", "b.smt"}}) {
        const Result r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(args);
        EXPECT_NE(r.err.find("usage: lumetraMail"), std::string::npos)
            << testing::PrintToString(args);
    }
}

}  // namespace
}  // namespace lmv
