// The monitor program itself, started from a copy of build/bin (its application folder) with a
// settings file pointing at a loopback server: it sends its start-up report and a dropped
// option file.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "AiosmtpdPeer.h"
#include "MonitorProcess.h"
#include "TempFolder.h"

namespace lmv {
namespace {

namespace fs = std::filesystem;

class MonitorEmailTest : public testing::Test {
protected:
    test::TempFolder app;
    test::MonitorProcess monitor{app};
};

TEST_F(MonitorEmailTest, SendsItsStartUpReportAndADroppedOptionFile) {
    test::AiosmtpdPeer peer({.user = "velos@loja.test", .password = "s3cret"});
    ASSERT_TRUE(app.Exists("lumetraMonitorVelos"));
    app.Write("lumetraMonitorVelos.ini",
              "[EmailAutomatico]\r\nHost=127.0.0.1\r\nPort=" + peer.PortText() +
                  "\r\nUsername=velos@loja.test\r\nPassword=s3cret\r\n"
                  "Destinatario=gerente@loja.test\r\n");
    app.Write("corpo.txt", "Segue a nota.\r\n");
    app.Write("nota.pdf", "%PDF-1.4 nota");
    app.Write("EDI/ENVIO01.smt",
              "-h127.0.0.1\r\n-p" + peer.PortText() +
                  "\r\n-luvelos@loja.test\r\n-lps3cret\r\n-fvelos@loja.test\r\n"
                  "-tana@cliente.test\r\n-sNota\r\n-icorpo.txt\r\n-anota.pdf\r\n");

    ASSERT_TRUE(monitor.Start());
    // The first cycle's fixed pauses take a few seconds; the two messages follow at once.
    EXPECT_EQ(peer.WaitForMessages(2, 60000), 2u) << peer.Log();
    monitor.Stop();

    std::string report, job;
    for (std::size_t k = 0; k < peer.Messages().size(); ++k) {
        const std::string env = peer.Envelope(k);
        (env.find("TO gerente@loja.test") != std::string::npos ? report : job) = peer.Message(k);
    }
    EXPECT_NE(job.find("Subject: Nota"), std::string::npos) << job;
    EXPECT_NE(report.find("Subject: =?ISO-8859-1?Q?lumetra_Monitor_Velos_-_Relat=F3rio_"),
              std::string::npos)
        << report;
    // The job was counted before the report went out (both in the first cycle).
    EXPECT_NE(report.find("1 e-mails foram enviados"), std::string::npos) << report;

    const std::time_t now = std::time(nullptr);
    char month[16];
    std::strftime(month, sizeof month, "%Y-%m", std::localtime(&now));
    EXPECT_TRUE(app.Exists(std::string("EDI/LOG/") + month + "/ENVIO01.smt"));
    EXPECT_EQ(app.Read(std::string("EDI/LOG/") + month + "/ENVIO01.log"),
              "Email enviado com sucesso");
    EXPECT_FALSE(app.Exists("nota.pdf"));
}

}  // namespace
}  // namespace lmv
