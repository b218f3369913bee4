// Whole cycles with stray job files beside good ones: the error of a malformed job still stops
// the cycle once, with its box, but the job is filed away first, so that the next cycle goes on
// with every other job; and each job leaves its line in the trace.
#include <gtest/gtest.h>

#include "StageTest.h"
#include "StderrCapture.h"
#include "platform/files.h"

namespace lmv {
namespace {

class StrayJobsTest : public test::StageTest {
protected:
    StrayJobsTest() {
        InstallPrograms();
        // The converter stand-in writes a PDF large enough at the target path.
        onStart = [](const test::ProgramStart& s) {
            if (s.program.find("TXT2PDF") == std::string::npos) return;
            std::ofstream(platform::ResolvePath(s.args.at(1)), std::ios::binary)
                << std::string(2500, 'x');
        };
        form.FormCreate();
    }
};

TEST_F(StrayJobsTest, StrayJobsAreFiledAwayAndTheNextCycleDoesTheOthers) {
    app.Write("a-bad.7za", "REMESSA");  // one line
    app.Write("b-good.7za", "REMESSA\nnota.XML");
    app.Write("nota.XML", "<nota/>");
    app.Write("RETORNO/r.zip", "zip");
    app.Write("PDF/BAD.T2P", "PDF");
    app.Write("PDF/BAD.DAT", "NADA.TXT NADA.PDF\r\n\r\n");  // names a missing print file
    app.Write("PDF/GOOD.T2P", "PDF");
    app.Write("PDF/GOOD.DAT", "REL1.TXT REL1.PDF\r\n\r\n");
    app.Write("PDF/REL1.TXT", "linha\r\n");

    test::StderrCapture trace;
    form.TimerProcessaTimer();
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].text, "List index out of bounds (1)");
    EXPECT_FALSE(view.TimerOn());
    EXPECT_TRUE(app.Exists("Erros/a-bad.7za"));
    EXPECT_TRUE(app.Exists("RETORNO/r.zip"));  // the later stages did not run in that cycle

    form.BitBtn1Click();  // "Reiniciar"
    form.TimerProcessaTimer();
    EXPECT_EQ(view.errors.size(), 1u);  // the box came once
    EXPECT_TRUE(view.TimerOn());
    EXPECT_EQ(form.it_iQtdeCompactado, 1);
    EXPECT_EQ(form.it_iQtdeDescompactado, 1);
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 1);
    EXPECT_EQ(form.it_iQtdeErroGravacao, 1);
    EXPECT_TRUE(app.Exists("RETORNO/Lidos/r.zip"));
    EXPECT_TRUE(app.Exists("PDF/Erros/BAD.T2P"));
    EXPECT_TRUE(app.Exists("PDF/Processados/GOOD.T2P"));
    // No job file is left in PDF\ to hold the e-mails back.
    EXPECT_TRUE(platform::FindFiles(app.Folder() + "PDF/*.T2P").empty());

    const std::string text = trace.Text();
    for (const char* line :
         {"a-bad.7za: erro: List index out of bounds (1); movido para ",
          "b-good.7za: compactação iniciada: ", "r.zip: descompactação iniciada; movido para ",
          "BAD.T2P: erro ao gerar o TMP de NADA.TXT: ", "GOOD.T2P: conversão iniciada: ",
          "GOOD.T2P: PDF gerado: "})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

}  // namespace
}  // namespace lmv
