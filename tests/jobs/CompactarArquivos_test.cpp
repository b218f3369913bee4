// The compression stage with a recording stand-in for the archiver.
#include <gtest/gtest.h>

#include <stdexcept>

#include "StageTest.h"

namespace lmv {
namespace {

class CompactarTest : public test::StageTest {
protected:
    CompactarTest() { InstallPrograms(); }
};

TEST_F(CompactarTest, NoJobWaitsOneSecondAndCountsNothing) {
    form.CompactarArquivos();
    EXPECT_EQ(view.statuses, std::vector<std::string>{"Procurando arquivos para compactar\r"});
    EXPECT_EQ(clock.sleeps, std::vector<unsigned>{1000});
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(form.it_iQtdeCompactado, 0);
    EXPECT_TRUE(app.Exists("REMESSA"));
}

TEST_F(CompactarTest, StartsTheArchiverDeletesTheJobAndCounts) {
    app.Write("job1.7za", "F\r\nnota.XML\r\nignored\r\n");
    form.CompactarArquivos();

    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, app.Folder() + "WinRAR.exe");
    EXPECT_EQ(starts[0].params,
              " a -ibck -afzip -ep \"F\\nota.ZIP\" \"" + app.Folder() + "nota.XML\"");
    EXPECT_FALSE(app.Exists("job1.7za"));
    EXPECT_EQ(form.it_iQtdeCompactado, 1);
    EXPECT_TRUE(HasStatus("Compactando arquivo...", "F\\nota.ZIP"));
    EXPECT_EQ(form.lcPastaArq, "F");
    EXPECT_EQ(form.LcArqZip, "F\\nota.ZIP");
    EXPECT_EQ(form.lcArqOrigem, app.Folder() + "nota.XML");
    EXPECT_EQ(form.lcPasta, app.Folder());
}

TEST_F(CompactarTest, EveryJobOfTheFolderInOneCallInSearchOrder) {
    app.Write("b.7za", "F\nb.XML");
    app.Write("A.7ZA", "F\na.XML");  // the search ignores letter case
    app.Write("c.7za.txt", "F\nc.XML");
    form.CompactarArquivos();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].args[4], "F\\a.ZIP");
    EXPECT_EQ(starts[1].args[4], "F\\b.ZIP");
    EXPECT_EQ(form.it_iQtdeCompactado, 2);
    EXPECT_TRUE(app.Exists("c.7za.txt"));
}

TEST_F(CompactarTest, JobArrivingDuringTheCallIsHandledInTheSameCall) {
    app.Write("a.7za", "F\na.XML");
    onStart = [&](const test::ProgramStart&) {
        if (!app.Exists("z.7za") && starts.size() == 1) app.Write("z.7za", "F\nz.XML");
    };
    form.CompactarArquivos();
    EXPECT_EQ(starts.size(), 2u);
    EXPECT_EQ(form.it_iQtdeCompactado, 2);
}

// A job file that stays (here: its writer puts it back each time it is removed) is started
// once per call, never again and again.
TEST_F(CompactarTest, JobFileThatStaysIsStartedOncePerCall) {
    app.Write("a.7za", "F\na.XML");
    view.onProcessMessages = [&] { app.Write("a.7za", "F\na.XML"); };
    form.CompactarArquivos();
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_EQ(form.it_iQtdeCompactado, 1);
    form.CompactarArquivos();  // the next cycle takes it up again
    EXPECT_EQ(starts.size(), 2u);
}

TEST_F(CompactarTest, JobWithOneLineLeavesTheStageAndStays) {
    app.Write("a.7za", "F\r\n");
    try {
        form.CompactarArquivos();
        FAIL() << "the list-index error must leave the stage";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (1)");
    }
    EXPECT_TRUE(app.Exists("a.7za"));
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(form.it_iQtdeCompactado, 0);
}

TEST_F(CompactarTest, ArchiverMissingShowsTheBoxAndTouchesNothing) {
    std::filesystem::remove(app.Path() / "WinRAR.exe");
    app.Write("a.7za", "F\na.XML");
    form.CompactarArquivos();
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(view.warnings[0].text, "Erro grave. Não foi encontrado o aplicativo Winrar.exe");
    EXPECT_EQ(view.warnings[0].caption, "Aviso do Sistema");
    EXPECT_TRUE(app.Exists("REMESSA"));
    EXPECT_TRUE(app.Exists("a.7za"));
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(form.it_iQtdeCompactado, 0);
}

TEST_F(CompactarTest, ArchiverFoundWithoutRegardToCase) {
    std::filesystem::rename(app.Path() / "WinRAR.exe", app.Path() / "winrar.EXE");
    app.Write("a.7za", "F\na.XML");
    form.CompactarArquivos();
    EXPECT_TRUE(view.warnings.empty());
    EXPECT_EQ(starts.size(), 1u);
}

// A quote in a job line cannot add switches: every path stays one argument.
TEST_F(CompactarTest, QuotesInTheJobStayInsideTheirArgument) {
    app.Write("a.7za", "F\" -df \"G\nn.XML");
    form.CompactarArquivos();
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(starts[0].args.size(), 6u);
    EXPECT_EQ(starts[0].args[4], "F\" -df \"G\\n.ZIP");
}

}  // namespace
}  // namespace lmv
