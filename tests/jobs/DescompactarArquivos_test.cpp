// The decompression stage with a recording stand-in for the archiver.
#include <gtest/gtest.h>

#include <filesystem>

#include "OnlyOn.h"
#include "StageTest.h"

namespace lmv {
namespace {

// Tests the decompression stage against a recorded archiver. The shared fixture catches each
// program start instead of running it, and onStart can write the files an extraction would leave.
// Each test lays out files under RETORNO in the temporary application folder and calls
// DescompactarArquivos once. It then checks the recorded starts, the fake clock's pauses, the
// status and warning lines, the files filed into Lidos or Erros, and the extraction count.
class DescompactarTest : public test::StageTest {
protected:
    DescompactarTest() {
        // Writes files named WinRAR.exe and TXT2PDF.exe; the stage checks for the archiver's file,
        // but its starts only reach the fixture's hook.
        InstallPrograms();
        // The receiving folder as the stage builds it, ending in a backslash, so the expected
        // parameters and lcPasta can be compared as plain strings.
        retorno = app.Folder() + "RETORNO\\";
    }
    std::string retorno;
    test::TempFolder outside;  // a folder beside the application folder
};

TEST_F(DescompactarTest, NoArchiveMakesTheFoldersAndWaitsOneSecond) {
    form.DescompactarArquivos();
    EXPECT_TRUE(app.Exists("RETORNO/Lidos"));
    // A status is a message and a detail joined by a carriage return; here the detail is empty.
    EXPECT_EQ(view.statuses, std::vector<std::string>{"Procurando arquivos para descompactar\r"});
    // One 1000 ms pause is the only one when nothing is found; the 2000 ms pause comes with an
    // extraction, as the next test shows.
    EXPECT_EQ(clock.sleeps, std::vector<unsigned>{1000});
    EXPECT_EQ(form.it_iQtdeDescompactado, 0);
    // lcPasta holds the receiving folder even when no archive was met.
    EXPECT_EQ(form.lcPasta, retorno);
}

TEST_F(DescompactarTest, ExtractsWaitsFilesAndCounts) {
    app.Write("RETORNO/a.zip", "zip");
    form.DescompactarArquivos();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, app.Folder() + "WinRAR.exe");
    // The parameters start with a blank and quote both the archive and the target, which is
    // RETORNO itself, so extracted files land beside the archive.
    EXPECT_EQ(starts[0].params, " e -y \"" + retorno + "a.zip\" \"" + retorno + "\"");
    // 1000 ms for the search, then 2000 ms after the single start.
    EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{1000, 2000}));
    EXPECT_TRUE(HasStatus("Descompactando arquivo...", retorno + "a.zip"));
    // After extraction the archive is moved into Lidos unchanged.
    EXPECT_FALSE(app.Exists("RETORNO/a.zip"));
    EXPECT_EQ(app.Read("RETORNO/Lidos/a.zip"), "zip");
    EXPECT_EQ(form.it_iQtdeDescompactado, 1);
}

TEST_F(DescompactarTest, CapitalNamesAndAnOldCopyInLidos) {
    app.Write("RETORNO/A.ZIP", "new");
    app.Write("RETORNO/Lidos/A.ZIP", "old");
    form.DescompactarArquivos();
    // An older copy under the same name in Lidos is replaced, and the upper-case .ZIP name is
    // still matched.
    EXPECT_EQ(app.Read("RETORNO/Lidos/A.ZIP"), "new");
    EXPECT_EQ(form.it_iQtdeDescompactado, 1);
}

TEST_F(DescompactarTest, ArchiveExtractedFromAnArchiveIsHandledInTheSameCall) {
    app.Write("RETORNO/outer.zip", "outer");
    // Acts as the archiver: extracting outer.zip leaves inner.zip in RETORNO. After the split of "
    // e -y "archive" "folder"", args[2] is the archive path without its quotes.
    onStart = [&](const test::ProgramStart& s) {
        if (s.args[2].ends_with("outer.zip")) app.Write("RETORNO/inner.zip", "inner");
    };
    form.DescompactarArquivos();
    // Two starts, outer.zip and then the arrival inner.zip, with neither started twice.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_TRUE(starts[1].args[2].ends_with("inner.zip"));
    EXPECT_TRUE(app.Exists("RETORNO/Lidos/outer.zip"));
    EXPECT_TRUE(app.Exists("RETORNO/Lidos/inner.zip"));
    EXPECT_EQ(form.it_iQtdeDescompactado, 2);
}

// Lidos cannot be made (a file holds its name), so no archive can be filed: each is extracted
// and counted once per call, and the stage ends.
TEST_F(DescompactarTest, ArchiveThatCannotBeMovedIsExtractedOncePerCall) {
    app.Write("RETORNO/Lidos", "a file in the way");
    app.Write("RETORNO/a.zip", "zip");
    form.DescompactarArquivos();
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_EQ(form.it_iQtdeDescompactado, 1);
    // The archive stays in RETORNO, yet it was started only once in the pass.
    EXPECT_TRUE(app.Exists("RETORNO/a.zip"));
}

TEST_F(DescompactarTest, ArchiverMissingShowsTheBoxAndMakesNoFolder) {
    // Removes the program file the fixture installed; the stage must stop before making any folder
    // or pausing.
    std::filesystem::remove(app.Path() / "WinRAR.exe");
    form.DescompactarArquivos();
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(view.warnings[0].text, "Erro grave. Não foi encontrado o aplicativo Winrar.exe");
    EXPECT_EQ(view.warnings[0].caption, "Aviso do Sistema");
    EXPECT_FALSE(app.Exists("RETORNO"));
    EXPECT_TRUE(clock.sleeps.empty());
}

// Entries that are not plain archives inside the application folder are not handed to the
// archiver: they are filed into RETORNO\Erros, and the good archive beside them is extracted.
TEST_F(DescompactarTest, ArchivesThatAreNoFilesAreFiledAsErrors) {
    // A file below folder.zip makes a directory whose name matches the archive pattern.
    app.Write("RETORNO/folder.zip/x", "");
    app.Write("RETORNO/good.zip", "zip");
    form.DescompactarArquivos();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args[2], retorno + "good.zip");
    EXPECT_EQ(form.it_iQtdeDescompactado, 1);
    // The directory is moved under Erros together with its content.
    EXPECT_TRUE(app.Exists("RETORNO/Erros/folder.zip/x"));
}

TEST_F(DescompactarTest, ArchivesThatLeadOutAreFiledAsErrors) {
    LMV_LINUX_ONLY(test::kWineMovesLinkTargets);
    outside.Write("other.zip", "zip");
    std::filesystem::create_directories(app.Path() / "RETORNO");
    // RETORNO/link.zip is a link to a file outside the application folder.
    ASSERT_TRUE(test::MakeLink(outside.Path() / "other.zip", app.Path() / "RETORNO/link.zip"));
    // Registers where the link ends up, so the fixture's destructor removes it.
    test::LinksMade().push_back(app.Path() / "RETORNO/Erros/link.zip");  // where it is filed
    app.Write("RETORNO/good.zip", "zip");
    form.DescompactarArquivos();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args[2], retorno + "good.zip");
    EXPECT_TRUE(test::IsLink(app.Path() / "RETORNO/Erros/link.zip"));
    // The outside target keeps its content.
    EXPECT_EQ(outside.Read("other.zip"), "zip");
}

TEST_F(DescompactarTest, AReceivingFolderThatLeadsOutIsNotUsed) {
    outside.Write("a.zip", "zip");
    // RETORNO itself leads outside, so a.zip there must be neither extracted nor filed, and no
    // Lidos may be made there.
    ASSERT_TRUE(test::MakeLink(outside.Path(), app.Path() / "RETORNO"));
    form.DescompactarArquivos();
    EXPECT_TRUE(starts.empty());
    EXPECT_EQ(outside.Read("a.zip"), "zip");
    EXPECT_FALSE(outside.Exists("Lidos"));
}

}  // namespace
}  // namespace lmv
