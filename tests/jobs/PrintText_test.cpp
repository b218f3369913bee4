// Print-text preparation: the cleaning rule in a table, and GerarArquivoTMP on files.
#include "jobs/PrintText.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>

#include "OnlyOn.h"
#include "StageTest.h"
#include "jobs/Limits.h"
#include "platform/textfile.h"

namespace lmv {
namespace {

using Lines = std::vector<std::string>;
// Going by the cases below, a marker is the exact-case text "( FINAL DA FL.NR." anywhere in a
// line.
const std::string M = "( FINAL DA FL.NR. 1 )";
// Added to the end of each marker line, where the converter starts a new page.
const std::string FF = "\f";

TEST(PrintTextTest, FillerAfterEachMarkerIsDropped) {
    struct Case {
        const char* what;
        Lines in, out;
    } cases[] = {
        {"no marker: copied", {"a", "", " b "}, {"a", "", " b "}},
        {"blanks and header after a marker", {M, "", "", "HEADER", "body"}, {M + FF, "body"}},
        {"marker in the last line", {"a", M}, {"a", M + FF}},
        {"two markers in a row", {M, M, "", "H", "b"}, {M + FF, M + FF, "b"}},
        {"lower-case marker is text",
         {"( final da fl.nr. 1 )", "x"},
         {"( final da fl.nr. 1 )", "x"}},
        {"form feed, tab and blanks count as blank", {M, "\f", "\t ", "H", "b"}, {M + FF, "b"}},
        {"marker inside a line",
         {"xx( FINAL DA FL.NR.7yy", "H", "b"},
         {"xx( FINAL DA FL.NR.7yy" + FF, "b"}},
        {"marker while skipping starts over", {M, "", M, "H", "b"}, {M + FF, M + FF, "b"}},
        {"a marker missing its last full stop",
         {"( FINAL DA FL.NR 1", "x"},
         {"( FINAL DA FL.NR 1", "x"}},
        {"non-breaking space is visible", {M, "\xC2\xA0", "b"}, {M + FF, "b"}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases) {
        // After a marker, lines of only blanks, tabs or form feeds are dropped, then one more line
        // (the header), and copying resumes. A marker met while skipping is kept and starts the
        // skip again.
        EXPECT_EQ(jobs::CleanPrintText(c.in), c.out) << c.what;
        // The whole-text form used for the temporary file follows the same rule.
        EXPECT_EQ(jobs::CleanPrintTextCrLf(platform::JoinLines(c.in)), platform::JoinLines(c.out))
            << c.what;
    }
}

class GerarArquivoTMPTest : public test::StageTest {};

TEST_F(GerarArquivoTMPTest, CleansTheReportFixtureByteForByte) {
    const std::string dir = LMV_TEST_DATA_DIR "/jobs/";
    app.Write("PDF/REL0001.TXT", platform::ReadFileBytes(dir + "REL0001.TXT"));
    const std::string print = app.Folder() + "PDF\\REL0001.TXT";

    // Returns true on success, and the output is compared with the expected fixture byte for byte.
    EXPECT_TRUE(form.GerarArquivoTMP(print));
    EXPECT_EQ(app.Read("PDF/REL0001.tmp"), platform::ReadFileBytes(dir + "REL0001.expected.tmp"));
    // Two statuses, before building and before writing, both naming the temporary file.
    EXPECT_EQ(view.statuses, (Lines{"Gerando arquivo TMP\r" + app.Folder() + "PDF\\REL0001.tmp",
                                    "Gravando arquivo TMP\r" + app.Folder() + "PDF\\REL0001.tmp"}));
}

TEST_F(GerarArquivoTMPTest, EncodingsLineBreaksAndNames) {
    struct Case {
        const char* what;
        const char* name;
        std::string in;
        const char* temp;
        std::string out;
    } cases[] = {
        {"lone LF and CR, no final break", "a.txt", "x\ny\rz", "a.tmp", "x\r\ny\r\nz\r\n"},
        {"empty file", "B.TXT", "", "B.tmp", ""},
        {"UTF-8 with mark", "c.TXT", "\xEF\xBB\xBFJos\xC3\xA9\n", "c.tmp", "Jos\xE9\r\n"},
        {"UTF-16 LE with mark", "d.TXT", std::string("\xFF\xFEO\0i\0\n\0", 8), "d.tmp", "Oi\r\n"},
        {"NUL ends the text", "e.TXT", std::string("ab\r\ncd\0ef\r\n", 11), "e.tmp",
         "ab\r\ncd\r\n"},
        {"Windows-1252 kept", "f.TXT", "A\xE7\xE3o \x80\r\n", "f.tmp", "A\xE7\xE3o \x80\r\n"},
    };
    // Line breaks become CRLF, and one is added at the end unless the file is empty. A byte-order
    // mark is dropped, and UTF-8 or UTF-16 text is written as Windows-1252 (é becomes E9). A NUL
    // ends the text, and other bytes are kept.
    for (const auto& c : cases) {
        app.Write(std::string("PDF/") + c.name, c.in);
        ASSERT_NO_THROW(form.GerarArquivoTMP(app.Folder() + "PDF\\" + c.name)) << c.what;
        ASSERT_TRUE(app.Exists(std::string("PDF/") + c.temp)) << c.what;
        EXPECT_EQ(app.Read(std::string("PDF/") + c.temp), c.out) << c.what;
    }
}

TEST_F(GerarArquivoTMPTest, ReplacesAnOldTemporaryFile) {
    app.Write("PDF/R.TXT", "new\r\n");
    app.Write("PDF/R.tmp", "old old old old\r\n");
    form.GerarArquivoTMP(app.Folder() + "PDF\\R.TXT");
    EXPECT_EQ(app.Read("PDF/R.tmp"), "new\r\n");
}

TEST_F(GerarArquivoTMPTest, FailuresRaiseAndWriteNothing) {
    app.Write("PDF/sub/x", "");
    const std::string missing = app.Folder() + "PDF\\NADA.TXT";
    // A missing print text raises and leaves no temporary file.
    EXPECT_THROW(form.GerarArquivoTMP(missing), std::exception);
    EXPECT_FALSE(app.Exists("PDF/NADA.tmp"));
    // A job line without a blank names the PDF folder itself.
    EXPECT_THROW(form.GerarArquivoTMP(app.Folder() + "PDF\\"), std::exception);
    // A folder given as the print text raises too.
    EXPECT_THROW(form.GerarArquivoTMP(app.Folder() + "PDF\\sub"), std::exception);
    EXPECT_FALSE(app.Exists("PDF/tmp"));
    EXPECT_FALSE(app.Exists("Ptmp"));
    // The temporary file's name is taken by a folder: the write fails.
    app.Write("PDF/W.TXT", "x\r\n");
    app.Write("PDF/W.tmp/inside", "");
    EXPECT_THROW(form.GerarArquivoTMP(app.Folder() + "PDF\\W.TXT"), std::exception);
    // The failure comes at the write, after its status was shown.
    EXPECT_EQ(view.statuses.back(), "Gravando arquivo TMP\r" + app.Folder() + "PDF\\W.tmp");
}

// A print text of nothing but line breaks once took about 68 times its size in memory (a
// string per line, twice). The cleaning runs here in a child whose address space may grow by
// only 16 times the text's size: enough for the text, its cleaned copy and the bytes written.
TEST_F(GerarArquivoTMPTest, ATextOfEmptyLinesCostsAFewTimesItsSize) {
    LMV_LINUX_ONLY("the memory bound is an address-space limit set in a forked child");
#ifndef _WIN32
    // 4 MiB of line feeds, that is 4,194,304 empty lines.
    constexpr std::size_t kSize = 4 << 20;
    app.Write("PDF/EMPTY.TXT", std::string(kSize, '\n'));
    const std::string print = app.Folder() + "PDF\\EMPTY.TXT";
    // The limit is set in a forked child, so the test process keeps its own address space.
    const pid_t child = fork();
    if (child == 0) {
        long vmKiB = 0;
        std::ifstream status("/proc/self/status");
        // Reads the child's current virtual size in KiB, so the limit is the space already taken
        // plus 16 × 4 MiB = 64 MiB.
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) vmKiB = std::stol(line.substr(7));
        const rlim_t limit = rlim_t(vmKiB) * 1024 + 16 * kSize;
        const rlimit rl{limit, limit};
        // RLIMIT_AS bounds the whole address space, and allocations beyond it fail.
        setrlimit(RLIMIT_AS, &rl);
        try {
            form.GerarArquivoTMP(print);
        } catch (...) {
            // Any exception, such as a failed allocation, gives exit status 1.
            _exit(1);
        }
        // _exit skips the cleanup of the test process the child copied.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Each LF becomes CRLF: 4 MiB in, 8 MiB out.
    EXPECT_EQ(std::filesystem::file_size(app.Path() / "PDF/EMPTY.tmp"), 2 * kSize);
#endif
}

TEST_F(GerarArquivoTMPTest, PrintTextsOverTheSizeLimitAreRefusedBeforeTheyAreRead) {
    // resize_file makes the file one byte over the limit without writing its content.
    std::filesystem::resize_file(app.Write("PDF/BIG.TXT", ""), limits::kMaxPrintTextBytes + 1);
    try {
        form.GerarArquivoTMP(app.Folder() + "PDF\\BIG.TXT");
        FAIL() << "a print text over the limit must be refused";
    } catch (const platform::FileError& e) {
        // Refused with a FileError whose message mentions the limit.
        EXPECT_NE(std::string(e.what()).find("more than the limit"), std::string::npos);
    }
    EXPECT_FALSE(app.Exists("PDF/BIG.tmp"));
}

}  // namespace
}  // namespace lmv
