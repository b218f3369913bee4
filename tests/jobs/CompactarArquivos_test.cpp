// The compression stage with a recording stand-in for the archiver.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "OnlyOn.h"
#include "StageTest.h"

namespace lmv {
namespace {

class CompactarTest : public test::StageTest {
protected:
    CompactarTest() { InstallPrograms(); }
    test::TempFolder outside;  // a folder beside the application folder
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
    // The archive path is resolved inside the application folder, not from the monitor's
    // current folder.
    EXPECT_EQ(starts[0].params, " a -ibck -afzip -ep \"" + InApp("F/nota.ZIP") + "\" \"" +
                                    app.Folder() + "nota.XML\"");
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
    EXPECT_EQ(starts[0].args[4], InApp("F/a.ZIP"));
    EXPECT_EQ(starts[1].args[4], InApp("F/b.ZIP"));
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

// The error still leaves the stage (and stops the cycle), but the job file is first moved into
// Erros, so that after "Reiniciar" the other jobs go on.
TEST_F(CompactarTest, JobWithOneLineLeavesTheStageFiledAsError) {
    app.Write("a.7za", "F\r\n");
    try {
        form.CompactarArquivos();
        FAIL() << "the list-index error must leave the stage";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (1)");
    }
    EXPECT_FALSE(app.Exists("a.7za"));
    EXPECT_EQ(app.Read("Erros/a.7za"), "F\r\n");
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
#ifdef _WIN32
    // No Windows name holds a quote: the job is refused and nothing is started.
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(app.Exists("Erros/a.7za"));
#else
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(starts[0].args.size(), 6u);
    EXPECT_EQ(starts[0].args[4], app.Folder() + "F\" -df \"G/n.ZIP");
#endif
}

// Stray job files: each is filed into Erros; the error of a malformed one still leaves the stage
// once, and the next call goes on with the good job.
TEST_F(CompactarTest, StrayJobFilesAreFiledAsErrorsAndTheOthersGoOn) {
    struct Case {
        const char* what;
        std::function<void()> make;  // makes "bad.7za"
        bool escapes;
    };
    const Case cases[] = {
        {"empty", [&] { app.Write("bad.7za", ""); }, true},
        {"one line", [&] { app.Write("bad.7za", "F"); }, true},
        {"a folder", [&] { app.Write("bad.7za/x", ""); }, false},
        {"larger than a job file", [&] { app.Write("bad.7za", std::string(2 << 20, '\n')); },
         false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(app.Path() / "Erros");
        starts.clear();
        form.it_iQtdeCompactado = 0;
        c.make();
        app.Write("good.7za", "F\ngood.XML");
        bool escaped = false;
        try {
            form.CompactarArquivos();
        } catch (const std::exception&) {
            escaped = true;
        }
        EXPECT_EQ(escaped, c.escapes) << c.what;
        EXPECT_FALSE(app.Exists("bad.7za")) << c.what;
        EXPECT_TRUE(app.Exists("Erros/bad.7za")) << c.what;
        if (escaped) form.CompactarArquivos();  // the next cycle, after "Reiniciar"
        ASSERT_EQ(starts.size(), 1u) << c.what;
        EXPECT_EQ(starts[0].args[5], app.Folder() + "good.XML") << c.what;
        EXPECT_EQ(form.it_iQtdeCompactado, 1) << c.what;
        EXPECT_FALSE(app.Exists("good.7za")) << c.what;
    }
}

TEST_F(CompactarTest, AStrayJobThatLinksOutIsFiledAsTheLinkItself) {
    LMV_LINUX_ONLY(test::kWineMovesLinkTargets);
    outside.Write("job.txt", "F\nnota.XML");
    ASSERT_TRUE(test::MakeLink(outside.Path() / "job.txt", app.Path() / "bad.7za"));
    test::LinksMade().push_back(app.Path() / "Erros/bad.7za");  // where it is filed
    app.Write("good.7za", "F\ngood.XML");
    form.CompactarArquivos();
    EXPECT_TRUE(test::IsLink(app.Path() / "Erros/bad.7za"));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args[5], app.Folder() + "good.XML");
    EXPECT_EQ(outside.Read("job.txt"), "F\nnota.XML");
}

// Nothing outside the application folder is read or written because a job says so: the job
// is filed into Erros and the archiver is not started.
TEST_F(CompactarTest, JobsNamingPathsOutsideTheApplicationFolderAreRefused) {
    outside.Write("secret.XML", "s");
    ASSERT_TRUE(test::MakeLink(outside.Path(), app.Path() / "fora"));
    const std::string out = outside.Folder();
    const std::string jobs[] = {
        "..\\x\nnota.XML",                     // archive folder above the application folder
        out + "\nnota.XML",                    // absolute archive folder elsewhere
        "REMESSA\n..\\" + out + "secret.XML",  // file to pack outside
        "REMESSA\n..\\..\\..\\..\\..\\..\\etc\\passwd",
        "fora\nnota.XML",             // archive folder through a link leading out
        "REMESSA\nfora\\secret.XML",  // file to pack through a link leading out
        "C:\\REMESSA\nnota.XML",      // a drive letter
    };
    for (const std::string& job : jobs) {
        app.Write("x.7za", job);
        form.CompactarArquivos();
        EXPECT_TRUE(starts.empty()) << job;
        EXPECT_FALSE(app.Exists("x.7za")) << job;
        EXPECT_EQ(app.Read("Erros/x.7za"), job);
        EXPECT_EQ(form.it_iQtdeCompactado, 0) << job;
    }
    EXPECT_EQ(outside.Read("secret.XML"), "s");
}

}  // namespace
}  // namespace lmv
