// The TXT-to-PDF stage, ExcluirArquivosTMP and TamanhoArquivo, with a stand-in for the
// converter that writes PDF files of chosen sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>

#include "StageTest.h"

namespace lmv {
namespace {

const std::string kOptions = "-epp -epc -pfs9 -pps7 -prm20 -ptm20 -pbm20 -plm100";

class ConverterTest : public test::StageTest {
protected:
    ConverterTest() {
        InstallPrograms();
        pdf = app.Folder() + "PDF\\";
        // The stand-in writes a PDF of the next size in line at the target path (args[1]).
        onStart = [this](const test::ProgramStart& s) {
            if (sizes.empty()) return;
            std::size_t size = sizes.front();
            if (sizes.size() > 1) sizes.pop_front();
            std::string target = platform::ResolvePath(s.args.at(1));
            std::ofstream(target, std::ios::binary) << std::string(size, 'x');
        };
    }

    // A job JOB.T2P naming `target`, its list with `lines`, and the print files they name.
    void Job(const std::string& target, const std::string& list,
             const std::vector<std::string>& prints = {"REL1.TXT"}) {
        app.Write("PDF/JOB.T2P", target);
        app.Write("PDF/JOB.DAT", list);
        for (const auto& p : prints) app.Write("PDF/" + p, "linha\r\n");
    }

    std::string pdf;
    std::deque<std::size_t> sizes{2500};
};

TEST_F(ConverterTest, ConvertsFilesTheJobAndCounts) {
    Job("PDF\\", "REL1.TXT REL1.PDF\r\n\r\n");
    form.ConverterTXTparaPDF();

    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, app.Folder() + "TXT2PDF.exe");
    EXPECT_EQ(starts[0].params, "\"" + pdf + "REL1.tmp\" \"" + pdf + "REL1.PDF\" " + kOptions);
    EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{1000, 1000, 3000, 500}));
    EXPECT_EQ(view.statuses,
              (std::vector<std::string>{
                  "Procurando arquivos para converter de TXT para PDF\r",
                  "Gerando arquivo TMP\r" + pdf + "REL1.tmp",
                  "Gravando arquivo TMP\r" + pdf + "REL1.tmp",
                  "Convertendo arquivo TXT em PDF\r" + pdf + "REL1.tmp",
                  "Conversão de TXT para PDF concluída\r" + pdf + "REL1.PDF",
                  "Verificando o tamanho do arquivo PDF\r" + pdf + "REL1.PDF",
                  "Verificação do tamanho concluída. Tamanho 2500\r" + pdf + "REL1.PDF",
                  "Tamanho 2500. Enviando PDF gerado\r" + pdf + "REL1.PDF",
              }));
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 1);
    for (const char* f : {"JOB.T2P", "JOB.DAT", "REL1.TXT", "REL1.tmp"}) {
        EXPECT_TRUE(app.Exists(std::string("PDF/Processados/") + f)) << f;
        EXPECT_FALSE(app.Exists(std::string("PDF/") + f)) << f;
    }
    EXPECT_TRUE(app.Exists("PDF/REL1.PDF"));
    EXPECT_TRUE(app.Exists("PDF/Erros"));
}

TEST_F(ConverterTest, OnlyLinesBeforeTheLastAreConverted) {
    struct Case {
        const char* list;
        std::size_t starts;
    } cases[] = {
        {"REL1.TXT REL1.PDF\r\n\r\n", 1},
        {"REL1.TXT REL1.PDF\r\n", 0},
        {"REL1.TXT REL1.PDF", 0},
        {"REL1.TXT REL1.PDF\nREL2.TXT REL2.PDF\nFIM", 2},
    };
    for (const auto& c : cases) {
        starts.clear();
        std::filesystem::remove_all(app.Path() / "PDF");
        Job("PDF", c.list, {"REL1.TXT", "REL2.TXT"});
        form.ConverterTXTparaPDF();
        EXPECT_EQ(starts.size(), c.starts) << c.list;
    }
}

TEST_F(ConverterTest, LaterLinesOfAListGoOnAfterTheJobWasFiled) {
    Job("PDF", "REL1.TXT REL1.PDF\r\nREL2.TXT REL2.PDF\r\n\r\n", {"REL1.TXT", "REL2.TXT"});
    form.ConverterTXTparaPDF();
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 2);
    EXPECT_TRUE(app.Exists("PDF/Processados/REL2.TXT"));
    EXPECT_TRUE(app.Exists("PDF/Processados/JOB.T2P"));
}

TEST_F(ConverterTest, TargetFolderFromTheJobText) {
    struct Case {
        const char* text;
        const char* pdfAt;
    } cases[] = {
        {"SAIDA\\ARQUIVOS\\", "SAIDA/R.PDF"},
        {"PDF", "PDF/R.PDF"},
        {"saida\\", "SAIDA/R.PDF"},  // the folder made before, found without regard to case
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(app.Path() / "PDF");
        std::filesystem::remove(app.Path() / "SAIDA/R.PDF");
        Job(c.text, "REL1.TXT R.PDF\r\n\r\n");
        form.ConverterTXTparaPDF();
        EXPECT_TRUE(app.Exists(c.pdfAt)) << c.text;
    }
    EXPECT_FALSE(app.Exists("SAIDA/ARQUIVOS"));
}

TEST_F(ConverterTest, SmallPdfIsRetriedUpToThreeRuns) {
    sizes = {1500, 1999, 2000};
    Job("PDF", "REL1.TXT REL1.PDF\r\n\r\n");
    form.ConverterTXTparaPDF();
    EXPECT_EQ(starts.size(), 3u);
    EXPECT_TRUE(HasStatus("Tamanho 1500. Tentativa 2/3", pdf + "REL1.PDF"));
    EXPECT_TRUE(HasStatus("Tamanho 1999. Tentativa 3/3", pdf + "REL1.PDF"));
    EXPECT_TRUE(HasStatus("Verificação do tamanho concluída. Tamanho 1999", pdf + "REL1.PDF"));
    EXPECT_TRUE(HasStatus("Tamanho 2000. Enviando PDF gerado", pdf + "REL1.PDF"));
    EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{1000, 1000, 3000, 3000, 3000, 500}));
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 1);
}

TEST_F(ConverterTest, PdfThatStaysSmallFlagsTheJobAndLeavesItInPlace) {
    sizes = {1999};
    Job("PDF", "REL1.TXT REL1.PDF\r\nREL2.TXT REL2.PDF\r\n\r\n", {"REL1.TXT", "REL2.TXT"});
    form.ConverterTXTparaPDF();
    EXPECT_EQ(starts.size(), 3u);  // three runs for the first line, none for the second
    EXPECT_TRUE(form.lc_bErroProcessamento);
    EXPECT_TRUE(app.Exists("PDF/JOB.T2P"));
    EXPECT_EQ(form.it_iQtdeConvertidoPDF + form.it_iQtdeConvertidoPDF_ERRO, 0);
}

TEST_F(ConverterTest, NoPdfAtAllMovesOnAndTheJobWaits) {
    sizes.clear();
    Job("PDF", "REL1.TXT REL1.PDF\r\n\r\n");
    form.ConverterTXTparaPDF();
    EXPECT_EQ(starts.size(), 1u);
    EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{1000, 1000, 3000}));
    EXPECT_TRUE(app.Exists("PDF/JOB.T2P"));
    EXPECT_TRUE(app.Exists("PDF/REL1.tmp"));
    form.ConverterTXTparaPDF();  // next cycle: once more, not in a loop
    EXPECT_EQ(starts.size(), 2u);
}

TEST_F(ConverterTest, LowerCasePdfExtensionGivesNoPdfName) {
    Job("PDF", "REL1.TXT REL1.pdf\r\n\r\n");
    form.ConverterTXTparaPDF();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args[1], pdf);  // the target folder alone: no file is ever found
    EXPECT_TRUE(app.Exists("PDF/JOB.T2P"));
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 0);
}

TEST_F(ConverterTest, MissingJobListFilesTheJobAsError) {
    app.Write("PDF/JOB.T2P", "PDF");
    form.ConverterTXTparaPDF();
    EXPECT_TRUE(HasStatus("Não foi encontrado o arquivo DAT", pdf + "JOB.DAT"));
    EXPECT_TRUE(app.Exists("PDF/Erros/JOB.T2P"));
    EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{1000, 1000}));
}

TEST_F(ConverterTest, UnreadableJobListLeavesTheStage) {
    app.Write("PDF/JOB.T2P", "PDF");
    app.Write("PDF/JOB.DAT/inside", "");  // a folder where the list should be
    EXPECT_ANY_THROW(form.ConverterTXTparaPDF());
    EXPECT_TRUE(app.Exists("PDF/JOB.T2P"));
}

TEST_F(ConverterTest, PrintFileMissingCountsAWriteErrorAndStopsTheJob) {
    Job("PDF", "NADA.TXT N.PDF\r\nREL1.TXT REL1.PDF\r\n\r\n");
    form.ConverterTXTparaPDF();
    EXPECT_EQ(form.it_iQtdeErroGravacao, 1);
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(app.Exists("PDF/JOB.T2P"));
    EXPECT_FALSE(app.Exists("PDF/REL1.tmp"));  // the second line was not taken up
}

TEST_F(ConverterTest, ExceptionInTheConversionFilesTheJobAsErrorAndGoesOn) {
    Job("PDF", "REL1.TXT REL1.PDF\r\nREL2.TXT REL2.PDF\r\n\r\n", {"REL1.TXT", "REL2.TXT"});
    view.onProcessMessages = [&] {
        if (view.statuses.back() == "Convertendo arquivo TXT em PDF\r" + pdf + "REL1.tmp")
            throw std::runtime_error("window gone");
    };
    form.ConverterTXTparaPDF();
    EXPECT_EQ(form.it_iQtdeConvertidoPDF_ERRO, 1);
    for (const char* f : {"JOB.T2P", "JOB.DAT", "REL1.TXT", "REL1.tmp"})
        EXPECT_TRUE(app.Exists(std::string("PDF/Erros/") + f)) << f;
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 1);  // the second line was still converted
    EXPECT_TRUE(app.Exists("PDF/Processados/REL2.TXT"));
}

TEST_F(ConverterTest, UnreadableJobFileIsRetriedABoundedNumberOfTimes) {
    app.Write("PDF/JOB.T2P/inside", "");  // a folder matching the pattern cannot be read
    form.ConverterTXTparaPDF();
    EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{1000, 3000, 3000}));
    EXPECT_TRUE(app.Exists("PDF/JOB.T2P"));
}

TEST_F(ConverterTest, JobThatArrivesWhileTheConverterRunsIsTakenUp) {
    Job("PDF", "REL1.TXT REL1.PDF\r\n\r\n");
    auto write = onStart;
    onStart = [&, write](const test::ProgramStart& s) {
        write(s);
        if (!app.Exists("PDF/JOB2.T2P") && starts.size() == 1) {
            app.Write("PDF/JOB2.T2P", "PDF");
            app.Write("PDF/JOB2.DAT", "REL2.TXT REL2.PDF\r\n\r\n");
            app.Write("PDF/REL2.TXT", "x\r\n");
        }
    };
    form.ConverterTXTparaPDF();
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 2);
}

TEST_F(ConverterTest, ConverterMissingShowsTheBoxAndTouchesNothing) {
    std::filesystem::remove(app.Path() / "TXT2PDF.exe");
    Job("PDF", "REL1.TXT REL1.PDF\r\n\r\n");
    form.ConverterTXTparaPDF();
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_EQ(view.warnings[0].text, "Erro grave. Não foi encontrado o aplicativo TXT2PDF.exe");
    EXPECT_EQ(view.warnings[0].caption, "Aviso do Sistema");
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_FALSE(app.Exists("PDF/Processados"));
    EXPECT_FALSE(app.Exists("PDF/REL1.tmp"));
}

// Blanks in the application folder or in a PDF name reach the converter inside one argument.
TEST_F(ConverterTest, PathsWithBlanksStayWhole) {
    test::TempFolder base;
    const std::string spaced = base.Folder() + "Monitor Velos/";
    std::filesystem::create_directories(spaced);
    platform::SetApplicationFolder(spaced);
    std::ofstream(spaced + "TXT2PDF.exe") << "program";
    std::filesystem::create_directories(spaced + "PDF");
    std::ofstream(spaced + "PDF/JOB.T2P") << "PDF";
    std::ofstream(spaced + "PDF/JOB.DAT") << "REL1.TXT Relatorio Mensal.PDF\r\n\r\n";
    std::ofstream(spaced + "PDF/REL1.TXT") << "x\r\n";
    form.ConverterTXTparaPDF();
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(starts[0].args.size(), 2u + 8u);
    EXPECT_EQ(starts[0].args[0], spaced + "PDF\\REL1.tmp");
    EXPECT_EQ(starts[0].args[1], spaced + "PDF\\Relatorio Mensal.PDF");
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 1);
}

TEST_F(ConverterTest, ConverterOptionsComeFromTheSettingsFile) {
    app.Write("lumetraMonitorVelos.ini", "[TXT2PDF]\r\nparametroPDF=-pfs12 -pps1\r\n");
    Job("PDF", "REL1.TXT REL1.PDF\r\n\r\n");
    form.ConverterTXTparaPDF();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_TRUE(starts[0].params.ends_with("\" -pfs12 -pps1"));
}

class ExcluirArquivosTMPTest : public test::StageTest {};

TEST_F(ExcluirArquivosTMPTest, DeletesTemporaryFilesOfAnyCaseOnly) {
    app.Write("PDF/a.tmp", "");
    app.Write("PDF/B.TMP", "");
    app.Write("PDF/c.txt", "");
    app.Write("PDF/Processados/d.tmp", "");
    app.Write("PDF/x.TMP/inside", "");  // a folder: cannot be deleted, must not hold the stage
    form.ExcluirArquivosTMP();
    EXPECT_FALSE(app.Exists("PDF/a.tmp"));
    EXPECT_FALSE(app.Exists("PDF/B.TMP"));
    EXPECT_TRUE(app.Exists("PDF/c.txt"));
    EXPECT_TRUE(app.Exists("PDF/Processados/d.tmp"));
    EXPECT_TRUE(view.statuses.empty());
}

TEST_F(ExcluirArquivosTMPTest, NoPdfFolderEndsAtOnce) {
    form.ExcluirArquivosTMP();
    EXPECT_TRUE(view.statuses.empty());
}

TEST(TamanhoArquivoTest, SizesOfFilesFoldersAndNothing) {
    test::TempFolder dir;
    dir.Write("empty.pdf", "");
    dir.Write("R.PDF", std::string(2345, 'x'));
    dir.Write("sub/x", "");
    EXPECT_EQ(TFrmPrincipal::TamanhoArquivo(dir.Folder() + "nada.pdf"), -1);
    EXPECT_EQ(TFrmPrincipal::TamanhoArquivo(dir.Folder() + "empty.pdf"), 0);
    EXPECT_EQ(TFrmPrincipal::TamanhoArquivo(dir.Folder() + "r.pdf"), 2345);
    EXPECT_EQ(TFrmPrincipal::TamanhoArquivo(dir.Folder() + "sub"), 0);
    // A relative path is taken against the current folder.
    char* here = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    EXPECT_EQ(TFrmPrincipal::TamanhoArquivo("R.PDF"), 2345);
    EXPECT_EQ(chdir(here), 0);
    free(here);
}

}  // namespace
}  // namespace lmv
