// The stages with the real archiver and converter programs, copied from build/bin into a
// temporary application folder. The fixed pauses go through the fake clock, which waits for
// the outside programs instead of for the clock.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <dirent.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <thread>

#include "FakeClock.h"
#include "OnlyOn.h"
#include "Processes.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/paths.h"
#include "platform/textfile.h"

namespace lmv {
namespace {

namespace fs = std::filesystem;

using test::ShellOutput;

// Runs stages with the copied archiver and converter, and turns the fake clock's long pauses into
// waits for those programs to end.
class EndToEndTest : public testing::Test {
protected:
    void SetUp() override {
        LMV_LINUX_ONLY(
            "the stand-in archiver and converter are Linux programs (no MinGW build of libzip "
            "and libharu here); on Windows the stages start the real outside programs");
        // The stages find programs and folders through the application folder, so it points at the
        // temporary folder until the destructor clears it.
        platform::SetApplicationFolder(app.Folder());
        for (const char* program : {"WinRAR.exe", "TXT2PDF.exe"})
            fs::copy_file(fs::path(LMV_BIN_DIR) / program, app.Path() / program);
        // Only the 2000 and 3000 ms pauses wait for the programs; the others do not wait.
        clock.onSleep = [this](unsigned ms) {
            if (ms == 2000 || ms == 3000) WaitForPrograms();
        };
    }
    ~EndToEndTest() override {
        // Members are destroyed after this body, so the wait here ends before the TempFolder is
        // removed and no copied program is still using it.
        WaitForPrograms();
        platform::SetApplicationFolder("");
    }

    // Waits (at most ten seconds) until no program started from the application folder runs.
    // The platform layer starts a program only once it has been executed, so a program
    // started before this call is always seen.
    void WaitForPrograms() {
        // The wait is bounded at ten seconds, so a hung program fails the checks instead of
        // stalling the run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline && ProgramRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    bool ProgramRunning() const {
#ifdef _WIN32
        // No process scan on Windows, so WaitForPrograms returns at once there.
        return false;
#else
        // Each numeric entry of /proc is a process, and its exe link names the program file it
        // runs.
        DIR* proc = opendir("/proc");
        bool running = false;
        while (dirent* e = readdir(proc)) {
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            char target[4096];
            std::string link = std::string("/proc/") + e->d_name + "/exe";
            // readlink does not add a NUL, so the text is built from the returned length n. It
            // fails with -1 for processes that cannot be read or are gone since readdir, and those
            // are passed over.
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            // A prefix match on the application folder covers both copied programs.
            if (n > 0 && std::string(target, std::size_t(n)).starts_with(app.Folder())) {
                running = true;
                break;
            }
        }
        closedir(proc);
        return running;
#endif
    }

    test::TempFolder app;
    test::FakeClock clock;
    test::RecordingView view;
    TFrmPrincipal form{view};
};

TEST_F(EndToEndTest, CompressionJobBecomesAZipArchiveWithTheBareFileName) {
    app.Write("XML/nota.XML", "<nota>123</nota>\r\n");
    // The job names the output folder in its first line and, in the next, the file to compress,
    // relative to the application folder.
    app.Write("job.7za", app.Folder() + "SAIDA\r\nXML\\nota.XML\r\n");
    form.CompactarArquivos();
    WaitForPrograms();

    EXPECT_EQ(form.it_iQtdeCompactado, 1);
    EXPECT_FALSE(app.Exists("job.7za"));
    // The archive keeps the XML subfolder under SAIDA, and its name has the extension .ZIP.
    const std::string archive = (app.Path() / "SAIDA/XML/nota.ZIP").string();
    ASSERT_TRUE(fs::exists(archive));
    int status = -1;
    ShellOutput("unzip -tq '" + archive + "'", &status);
    EXPECT_EQ(status, 0);
    // Only the bare name is stored, with no folder part.
    EXPECT_EQ(ShellOutput("unzip -Z1 '" + archive + "'"), "nota.XML\n");
    EXPECT_EQ(ShellOutput("unzip -p '" + archive + "'"), "<nota>123</nota>\r\n");
}

TEST_F(EndToEndTest, ReceivedArchiveAndTheArchiveInsideItAreExtractedAndFiled) {
    fs::create_directories(app.Path() / "RETORNO");
    fs::copy_file(LMV_TEST_DATA_DIR "/jobs/nested.zip", app.Path() / "RETORNO/Nested.ZIP");
    form.DescompactarArquivos();

    EXPECT_EQ(app.Read("RETORNO/a.txt"), "conteudo a\r\n");  // stored folder dropped
    EXPECT_EQ(app.Read("RETORNO/b.txt"), "conteudo b\r\n");  // from the inner archive
    EXPECT_TRUE(app.Exists("RETORNO/Lidos/Nested.ZIP"));
    EXPECT_TRUE(app.Exists("RETORNO/Lidos/inner.zip"));
    EXPECT_FALSE(app.Exists("RETORNO/Nested.ZIP"));
    EXPECT_FALSE(app.Exists("RETORNO/inner.zip"));
    // The folder stored in the archive is not created.
    EXPECT_FALSE(app.Exists("RETORNO/docs"));
    // Two extractions: the received archive and the one it held.
    EXPECT_EQ(form.it_iQtdeDescompactado, 2);
}

TEST_F(EndToEndTest, PrintTextJobBecomesAPdfThatReadsBack) {
    fs::create_directories(app.Path() / "PDF");
    fs::copy_file(LMV_TEST_DATA_DIR "/jobs/REL0001.TXT", app.Path() / "PDF/REL0001.TXT");
    // The target folder is the text before the first backslash: SAIDA.
    app.Write("PDF/JOB.T2P", "SAIDA\\");
    // The last line of a list is never a job, hence the empty line after the only job.
    app.Write("PDF/JOB.DAT", "REL0001.TXT REL0001.PDF\r\n\r\n");
    form.ConverterTXTparaPDF();
    // Runs after the conversion; the checks below find the job files, the print text and the
    // temporary file in PDF/Processados afterwards.
    form.ExcluirArquivosTMP();

    const std::string pdf = (app.Path() / "SAIDA/REL0001.PDF").string();
    ASSERT_TRUE(fs::exists(pdf));
    // A size floor as a coarse check that real pages were written.
    EXPECT_GE(fs::file_size(pdf), 2000u);
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 1);
    EXPECT_EQ(form.it_iQtdeErroGravacao + form.it_iQtdeConvertidoPDF_ERRO, 0);
    for (const char* f : {"JOB.T2P", "JOB.DAT", "REL0001.TXT", "REL0001.tmp"}) {
        EXPECT_TRUE(app.Exists(std::string("PDF/Processados/") + f)) << f;
        EXPECT_FALSE(app.Exists(std::string("PDF/") + f)) << f;
    }

    // One page per page-end marker; the filler after the first one is gone.
    const std::string text = ShellOutput("pdftotext -layout '" + pdf + "' -");
    EXPECT_NE(text.find("Relatório de notas emitidas"), std::string::npos) << text;
    EXPECT_NE(text.find("0001   José da Silva        1.234,56"), std::string::npos) << text;
    EXPECT_NE(text.find("Conceição"), std::string::npos);
    EXPECT_NE(text.find("Total: 2.033,56 €"), std::string::npos);
    EXPECT_EQ(text.find("PÁGINA 2"), std::string::npos);
    // pdfinfo pads its label, so the page count is matched with that spacing.
    EXPECT_NE(ShellOutput("pdfinfo '" + pdf + "'").find("Pages:           2"), std::string::npos);
}

// All three kinds of job in one processing cycle, as the monitor runs them.
TEST_F(EndToEndTest, OneCycleCarriesOutAllThreeKindsOfJob) {
    app.Write("nota.XML", "<n/>");
    app.Write("a.7za", app.Folder() + "REMESSA\r\nnota.XML\r\n");
    fs::create_directories(app.Path() / "RETORNO");
    fs::copy_file(LMV_TEST_DATA_DIR "/jobs/nested.zip", app.Path() / "RETORNO/n.zip");
    app.Write("PDF/R.TXT", "uma linha\r\n");
    // Without a backslash the whole text, PDF, is the target folder.
    app.Write("PDF/J.T2P", "PDF");
    app.Write("PDF/J.DAT", "R.TXT R.PDF\r\n\r\n");
    // FormCreate comes before the timer handler, as when the monitor starts.
    form.FormCreate();
    form.TimerProcessaTimer();
    WaitForPrograms();

    // The message is only built when the check fails, that is when errors has an element.
    EXPECT_TRUE(view.errors.empty()) << view.errors[0].text;
    EXPECT_TRUE(app.Exists("REMESSA/nota.ZIP"));
    EXPECT_TRUE(app.Exists("RETORNO/b.txt"));
    EXPECT_TRUE(app.Exists("PDF/R.PDF"));
    EXPECT_EQ(form.it_iQtdeCompactado, 1);
    EXPECT_EQ(form.it_iQtdeDescompactado, 2);
    EXPECT_EQ(form.it_iQtdeConvertidoPDF, 1);
}

}  // namespace
}  // namespace lmv
