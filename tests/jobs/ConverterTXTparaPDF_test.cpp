// The TXT-to-PDF stage, ExcluirArquivosTMP and TamanhoArquivo, with a stand-in for the
// converter that writes PDF files of chosen sizes.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>

#include "StageTest.h"
#include "jobs/Limits.h"
#include "platform/files.h"

namespace lmv {
namespace {

// Default converter options, placed after the two quoted paths; the settings-file test further
// down shows that a [TXT2PDF] parametroPDF entry replaces them.
const std::string kOptions = "-epp -epc -pfs9 -pps7 -prm20 -ptm20 -pbm20 -plm100";

class ConverterTest : public test::StageTest {
protected:
    // The stage writes its paths with backslashes after the application folder, so `pdf` matches
    // the form those paths take in statuses and parameters.
    ConverterTest() {
        InstallPrograms();
        pdf = app.Folder() + "PDF\\";
        // The stand-in writes a PDF of the next size in line at the target path (args[1]).
        onStart = [this](const test::ProgramStart& s) {
            // With no sizes queued, no PDF is written, which is how the "no PDF at all" case is
            // made.
            if (sizes.empty()) return;
            std::size_t size = sizes.front();
            // The last size is never popped, so it repeats for every later run. For example,
            // {1999} gives 1999 on each of the three runs.
            if (sizes.size() > 1) sizes.pop_front();
            // args[1] is the PDF target as the stage passed it. It is resolved through
            // platform::ResolvePath before writing.
            std::string target = platform::ResolvePath(s.args.at(1));
            std::ofstream(target, std::ios::binary) << std::string(size, 'x');
        };
    }

    // A job JOB.T2P naming `target`, its list with `lines`, and the print files they name.
    void Job(const std::string& target, const std::string& list,
             const std::vector<std::string>& prints = {"REL1.TXT"}) {
        // The .T2P file holds the target-folder text, and the .DAT file holds the list, one
        // "print-file PDF-name" pair per line.
        app.Write("PDF/JOB.T2P", target);
        app.Write("PDF/JOB.DAT", list);
        for (const auto& p : prints) app.Write("PDF/" + p, "linha\r\n");
    }

    std::string pdf;
    // 2500 is above the 2000-byte floor, so one converter run is enough by default.
    std::deque<std::size_t> sizes{2500};
    test::TempFolder outside;  // a folder beside the application folder
};

TEST_F(ConverterTest, ConvertsFilesTheJobAndCounts) {
    Job("PDF\\", "REL1.TXT REL1.PDF\r\n\r\n");
    form.ConverterTXTparaPDF();

    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].program, app.Folder() + "TXT2PDF.exe");
    // The temporary copy comes first, then the PDF target, then the options; each path is quoted
    // on its own.
    EXPECT_EQ(starts[0].params, "\"" + pdf + "REL1.tmp\" \"" + pdf + "REL1.PDF\" " + kOptions);
    // One 3000 follows each converter run (the retry test shows three of them for three runs). The
    // 500 appears only once a PDF is sent, as the no-PDF test shows.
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
    // The job, its list, the print file and the temporary copy all move to Processados, while the
    // PDF stays in the target folder.
    for (const char* f : {"JOB.T2P", "JOB.DAT", "REL1.TXT", "REL1.tmp"}) {
        EXPECT_TRUE(app.Exists(std::string("PDF/Processados/") + f)) << f;
        EXPECT_FALSE(app.Exists(std::string("PDF/") + f)) << f;
    }
    EXPECT_TRUE(app.Exists("PDF/REL1.PDF"));
    EXPECT_TRUE(app.Exists("PDF/Erros"));
}

// The last line of the list is never converted. "A B\r\n" holds a single line, so it gives no run.
// "A\nB\nFIM" gives two runs, with FIM skipped.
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
        // Dropping the whole PDF folder also clears Processados, so every case starts empty.
        std::filesystem::remove_all(app.Path() / "PDF");
        Job("PDF", c.list, {"REL1.TXT", "REL2.TXT"});
        form.ConverterTXTparaPDF();
        EXPECT_EQ(starts.size(), c.starts) << c.list;
    }
}

// The job is filed after the first line, yet the second line is still converted in the same call,
// giving a count of 2.
TEST_F(ConverterTest, LaterLinesOfAListGoOnAfterTheJobWasFiled) {
    Job("PDF", "REL1.TXT REL1.PDF\r\nREL2.TXT REL2.PDF\r\n\r\n", {"REL1.TXT", "REL2.TXT"});
    form.ConverterTXTparaPDF();
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 2);
    EXPECT_TRUE(app.Exists("PDF/Processados/REL2.TXT"));
    EXPECT_TRUE(app.Exists("PDF/Processados/JOB.T2P"));
}

// "SAIDA\\ARQUIVOS\\" puts the PDF in SAIDA itself, and SAIDA/ARQUIVOS is never made. The order
// matters: the third case depends on SAIDA surviving from the first, since only R.PDF is removed
// between cases.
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

// The floor is 2000 bytes. 1500 and 1999 each trigger another run, and 2000 is accepted on the
// third. That gives three runs and three 3000 waits.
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

// After three runs at 1999, the error flag is set, the job stays in PDF, the second line gets no
// run, and neither counter moves.
TEST_F(ConverterTest, PdfThatStaysSmallFlagsTheJobAndLeavesItInPlace) {
    sizes = {1999};
    Job("PDF", "REL1.TXT REL1.PDF\r\nREL2.TXT REL2.PDF\r\n\r\n", {"REL1.TXT", "REL2.TXT"});
    form.ConverterTXTparaPDF();
    EXPECT_EQ(starts.size(), 3u);  // three runs for the first line, none for the second
    EXPECT_TRUE(form.lc_bErroProcessamento);
    EXPECT_TRUE(app.Exists("PDF/JOB.T2P"));
    EXPECT_EQ(form.it_iQtdeConvertidoPDF + form.it_iQtdeConvertidoPDF_ERRO, 0);
}

// With no PDF, the call stops after the first 3000 wait and leaves the job and its .tmp in place.
// The next call runs the converter once more.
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

// A lower-case ".pdf" leaves the target argument as the folder alone, so no PDF is ever found and
// the job is not counted.
TEST_F(ConverterTest, LowerCasePdfExtensionGivesNoPdfName) {
    Job("PDF", "REL1.TXT REL1.pdf\r\n\r\n");
    form.ConverterTXTparaPDF();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].args[1], pdf);  // the target folder alone: no file is ever found
    EXPECT_TRUE(app.Exists("PDF/JOB.T2P"));
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 0);
}

// Without a list, the job goes to Erros after only the two 1000 waits, and the converter is never
// started.
TEST_F(ConverterTest, MissingJobListFilesTheJobAsError) {
    app.Write("PDF/JOB.T2P", "PDF");
    form.ConverterTXTparaPDF();
    EXPECT_TRUE(HasStatus("Não foi encontrado o arquivo DAT", pdf + "JOB.DAT"));
    EXPECT_TRUE(app.Exists("PDF/Erros/JOB.T2P"));
    EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{1000, 1000}));
}

// The first line's missing print file stops the job before any run. The second line's print file
// is left in PDF, not filed with the job.
TEST_F(ConverterTest, PrintFileMissingCountsAWriteErrorAndFilesTheJobAsError) {
    Job("PDF", "NADA.TXT N.PDF\r\nREL1.TXT REL1.PDF\r\n\r\n");
    form.ConverterTXTparaPDF();
    EXPECT_EQ(form.it_iQtdeErroGravacao, 1);
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(app.Exists("PDF/Erros/JOB.T2P"));
    EXPECT_TRUE(app.Exists("PDF/Erros/JOB.DAT"));
    EXPECT_FALSE(app.Exists("PDF/REL1.tmp"));  // the second line was not taken up
    EXPECT_TRUE(app.Exists("PDF/REL1.TXT"));   // and its print file is not the job's error
}

// The throw fires only while the status names REL1's conversion. It counts one conversion error
// and files the first line's files into Erros; REL2 is still converted afterwards.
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

// Job files that can never be carried out leave PDF\ for PDF\Erros (no *.T2P is left to hold
// the e-mails back), and the good job beside them is converted in the same call.
TEST_F(ConverterTest, StrayJobsAreFiledAsErrorsAndTheOthersGoOn) {
    struct Case {
        const char* what;
        // Each case builds BAD.T2P in a different broken way, beside a good job.
        std::function<void()> make;  // makes the job BAD.T2P (and its BAD.DAT)
        // 1 where the list content or its print file is at fault; 0 where the list or job file
        // cannot be read as one.
        int writeErrors;
    };
    const Case cases[] = {
        {"a list without a job line",
         [&] {
             app.Write("PDF/BAD.T2P", "PDF");
             app.Write("PDF/BAD.DAT", "REL9.TXT REL9.PDF");
         },
         0},
        {"a list whose line has no blank",
         [&] {
             app.Write("PDF/BAD.T2P", "PDF");
             app.Write("PDF/BAD.DAT", "REL9.TXT\r\n\r\n");
         },
         1},
        {"a list naming a missing print file",
         [&] {
             app.Write("PDF/BAD.T2P", "PDF");
             app.Write("PDF/BAD.DAT", "NADA.TXT NADA.PDF\r\n\r\n");
         },
         1},
        {"a print file over the size limit",
         [&] {
             app.Write("PDF/BAD.T2P", "PDF");
             app.Write("PDF/BAD.DAT", "HUGE.TXT HUGE.PDF\r\n\r\n");
             // resize_file makes the file exactly one byte over the limit without writing any
             // content.
             std::filesystem::resize_file(app.Write("PDF/HUGE.TXT", ""),
                                          limits::kMaxPrintTextBytes + 1);
         },
         1},
        {"a folder in place of the list",
         [&] {
             app.Write("PDF/BAD.T2P", "PDF");
             app.Write("PDF/BAD.DAT/x", "");
         },
         0},
        {"a list over the size limit",
         [&] {
             app.Write("PDF/BAD.T2P", "PDF");
             // 2 << 20 is 2,097,152 blanks.
             app.Write("PDF/BAD.DAT", std::string(2 << 20, ' '));
         },
         0},
        {"a folder in place of the job file", [&] { app.Write("PDF/BAD.T2P/x", ""); }, 0},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(app.Path() / "PDF");
        starts.clear();
        // The counters are reset so that each case is checked alone.
        form.it_iQtdeConvertidoPDF = form.it_iQtdeErroGravacao = 0;
        c.make();
        app.Write("PDF/GOOD.T2P", "PDF");
        app.Write("PDF/GOOD.DAT", "REL1.TXT REL1.PDF\r\n\r\n");
        app.Write("PDF/REL1.TXT", "linha\r\n");
        form.ConverterTXTparaPDF();
        EXPECT_TRUE(app.Exists("PDF/Erros/BAD.T2P")) << c.what;
        // No .T2P may stay in PDF after the call; the comment above the test says such a file
        // would hold the e-mails back.
        EXPECT_TRUE(platform::FindFiles(pdf + "*.T2P").empty()) << c.what;
        EXPECT_EQ(form.it_iQtdeErroGravacao, c.writeErrors) << c.what;
        EXPECT_EQ(form.it_iQtdeConvertidoPDF, 1) << c.what;
        EXPECT_TRUE(app.Exists("PDF/Processados/GOOD.T2P")) << c.what;
    }
}

// Nothing outside the application folder is read or written because a job says so.
TEST_F(ConverterTest, JobsNamingPathsOutsideTheApplicationFolderAreRefused) {
    outside.Write("secret.TXT", "segredo\r\n");
    ASSERT_TRUE(test::MakeLink(outside.Path(), app.Path() / "fora"));
    const std::string out = outside.Folder();
    struct Case {
        std::string target, list;
    };
    // Each case is refused before the converter starts: the target or print path resolves above
    // the application folder, is absolute, passes through the "fora" link, or writes the temporary
    // file through a link.
    const Case cases[] = {
        {"..\\", "REL1.TXT REL1.PDF\r\n\r\n"},                         // target folder above
        {out.substr(0, out.size() - 1), "REL1.TXT REL1.PDF\r\n\r\n"},  // absolute target
        {"fora\\", "REL1.TXT REL1.PDF\r\n\r\n"},                       // target through a link out
        {"PDF\\", "..\\..\\" + outside.Path().filename().string() +
                      "\\secret.TXT X.PDF\r\n\r\n"},      // print file above
        {"PDF\\", out + "secret.TXT X.PDF\r\n\r\n"},      // print file absolute
        {"PDF\\", "..\\fora\\secret.TXT X.PDF\r\n\r\n"},  // print file through a link
        {"PDF\\", "REL1.TXT ..\\..\\x.PDF\r\n\r\n"},      // PDF above its folder
        {"PDF\\", "LINK.TXT L.PDF\r\n\r\n"},              // its temporary file is a link out
    };
    app.Write("PDF/LINK.TXT", "x\r\n");
    // The link's target does not exist yet. Writing the temporary copy through it would create
    // LINK.tmp outside, which the assertion further down checks never happens.
    ASSERT_TRUE(test::MakeLink(outside.Path() / "LINK.tmp", app.Path() / "PDF/LINK.tmp"));
    for (const Case& c : cases) {
        Job(c.target, c.list);
        form.ConverterTXTparaPDF();
        EXPECT_TRUE(starts.empty()) << c.target << " " << c.list;
        EXPECT_TRUE(app.Exists("PDF/Erros/JOB.T2P")) << c.target << " " << c.list;
        EXPECT_FALSE(app.Exists("PDF/JOB.T2P")) << c.target << " " << c.list;
    }
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 0);
    EXPECT_EQ(outside.Read("secret.TXT"), "segredo\r\n");
    EXPECT_FALSE(outside.Exists("LINK.tmp"));
    EXPECT_FALSE(outside.Exists("secret.tmp"));
    // Only secret.TXT may remain outside, so the count is 1. The "fora" link itself lives in the
    // application folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(ConverterTest, JobThatArrivesWhileTheConverterRunsIsTakenUp) {
    Job("PDF", "REL1.TXT REL1.PDF\r\n\r\n");
    // The fixture's handler is kept and called first, so the first run still writes its PDF.
    auto write = onStart;
    onStart = [&, write](const test::ProgramStart& s) {
        write(s);
        // The second job appears only during the first run, and it is converted in the same call,
        // for a count of 2.
        if (!app.Exists("PDF/JOB2.T2P") && starts.size() == 1) {
            app.Write("PDF/JOB2.T2P", "PDF");
            app.Write("PDF/JOB2.DAT", "REL2.TXT REL2.PDF\r\n\r\n");
            app.Write("PDF/REL2.TXT", "x\r\n");
        }
    };
    form.ConverterTXTparaPDF();
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 2);
}

// A missing converter shows the warning before anything else: no waits, no Processados, no
// temporary copy.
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
    // The application folder now holds a blank, so each path must reach the converter as one
    // argument.
    platform::SetApplicationFolder(spaced);
    std::ofstream(spaced + "TXT2PDF.exe") << "program";
    std::filesystem::create_directories(spaced + "PDF");
    std::ofstream(spaced + "PDF/JOB.T2P") << "PDF";
    std::ofstream(spaced + "PDF/JOB.DAT") << "REL1.TXT Relatorio Mensal.PDF\r\n\r\n";
    std::ofstream(spaced + "PDF/REL1.TXT") << "x\r\n";
    form.ConverterTXTparaPDF();
    ASSERT_EQ(starts.size(), 1u);
    // That is 2 paths plus the 8 options of kOptions.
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
    // The settings value replaces the default options entirely and follows the closing quote of
    // the PDF path.
    EXPECT_TRUE(starts[0].params.ends_with("\" -pfs12 -pps1"));
}

class ExcluirArquivosTMPTest : public test::StageTest {};

// Only .tmp files in any letter case directly in PDF are deleted. Processados is left alone, the
// folder x.TMP is skipped without stopping the call, and no status is written.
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

// With no PDF folder, nothing is deleted and no status is written.
TEST_F(ExcluirArquivosTMPTest, NoPdfFolderEndsAtOnce) {
    form.ExcluirArquivosTMP();
    EXPECT_TRUE(view.statuses.empty());
}

TEST(TamanhoArquivoTest, SizesOfFilesFoldersAndNothing) {
    test::TempFolder dir;
    dir.Write("empty.pdf", "");
    dir.Write("R.PDF", std::string(2345, 'x'));
    dir.Write("sub/x", "");
    // A missing file gives -1 and an empty one 0, so -1 and an empty PDF are told apart.
    EXPECT_EQ(TFrmPrincipal::TamanhoArquivo(dir.Folder() + "nada.pdf"), -1);
    EXPECT_EQ(TFrmPrincipal::TamanhoArquivo(dir.Folder() + "empty.pdf"), 0);
    // "r.pdf" finds "R.PDF", so the name is matched without regard to case.
    EXPECT_EQ(TFrmPrincipal::TamanhoArquivo(dir.Folder() + "r.pdf"), 2345);
    // A folder reports 0, not -1.
    EXPECT_EQ(TFrmPrincipal::TamanhoArquivo(dir.Folder() + "sub"), 0);
    // A relative path is taken against the current folder.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    EXPECT_EQ(TFrmPrincipal::TamanhoArquivo("R.PDF"), 2345);
    // The current folder is restored so later tests are not run from inside the temporary folder.
    std::filesystem::current_path(here);
}

}  // namespace
}  // namespace lmv
