// The monitor program itself, started from a copy of build/bin (its application folder),
// carries out a compression, a decompression and a TXT-to-PDF job dropped into its folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "MonitorProcess.h"
#include "TempFolder.h"

namespace lmv {
namespace {

namespace fs = std::filesystem;

class MonitorProgramTest : public testing::Test {
protected:
    test::TempFolder app;
    test::MonitorProcess monitor{app};
};

TEST_F(MonitorProgramTest, CarriesOutTheThreeFolderJobsWithinAFewCycles) {
    ASSERT_TRUE(app.Exists("lumetraMonitorVelos"));

    app.Write("nota.XML", "<nota/>");
    app.Write("nota.7za", app.Folder() + "REMESSA\r\nnota.XML\r\n");
    fs::create_directories(app.Path() / "RETORNO");
    fs::copy_file(LMV_TEST_DATA_DIR "/jobs/nested.zip", app.Path() / "RETORNO/lote.zip");
    fs::create_directories(app.Path() / "PDF");
    fs::copy_file(LMV_TEST_DATA_DIR "/jobs/REL0001.TXT", app.Path() / "PDF/REL0001.TXT");
    app.Write("PDF/JOB.DAT", "REL0001.TXT REL0001.PDF\r\n\r\n");
    app.Write("PDF/JOB.T2P", "PDF\\");

    ASSERT_TRUE(monitor.Start());
    // An idle cycle takes about four seconds of fixed pauses; these jobs add about ten.
    const bool done = test::MonitorProcess::Within(std::chrono::seconds(60), [&] {
        return app.Exists("REMESSA/nota.ZIP") && app.Exists("RETORNO/Lidos/lote.zip") &&
               app.Exists("RETORNO/Lidos/inner.zip") && app.Exists("PDF/Processados/JOB.T2P");
    });
    EXPECT_TRUE(done);
    EXPECT_FALSE(app.Exists("nota.7za"));
    EXPECT_TRUE(app.Exists("RETORNO/a.txt"));
    EXPECT_TRUE(app.Exists("RETORNO/b.txt"));
    EXPECT_TRUE(app.Exists("PDF/REL0001.PDF"));
    EXPECT_GE(fs::file_size(app.Path() / "PDF/REL0001.PDF"), 2000u);
    EXPECT_EQ(system(("unzip -tqq '" + app.Folder() + "REMESSA/nota.ZIP'").c_str()), 0);
    EXPECT_TRUE(monitor.Running()) << "the monitor ended on its own";
}

}  // namespace
}  // namespace lmv
