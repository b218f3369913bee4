// The rules that read TXT-to-PDF job files and job lists.
#include "jobs/PdfJob.h"

#include <gtest/gtest.h>

#include "monitor/TextBuffer.h"

namespace lmv::jobs {
namespace {

TEST(PdfJobTest, TargetFolderIsTheTextBeforeTheFirstBackslash) {
    struct Case {
        const char* text;
        const char* folder;
    } cases[] = {
        {"PDF\\", "PDF"},
        {"PDF", "PDF"},
        {"SAIDA\\ARQUIVOS\\", "SAIDA"},
        {"SAIDA\\\r\n", "SAIDA"},
        {"SAIDA\r\n", "SAIDA\r\n"},  // no backslash: the whole text, line break included
        {"\\PDF", ""},
        {"", ""},
        {" Rel Mensal \\x", " Rel Mensal "},  // not trimmed
    };
    // Only the first backslash counts, so "SAIDA\ARQUIVOS\" gives SAIDA and a leading backslash
    // gives the empty name.
    for (const auto& c : cases) EXPECT_EQ(TargetFolderName(c.text), c.folder) << c.text;
}

TEST(PdfJobTest, JobLineGivesPrintPdfAndTemporaryNames) {
    struct Case {
        const char* line;
        const char* print;
        const char* pdf;
        const char* temp;
    } cases[] = {
        {"REL1.TXT REL1.PDF", "REL1.TXT", "REL1.PDF", "REL1.tmp"},
        {"REL1.TXT REL1.PDF more words", "REL1.TXT", "REL1.PDF", "REL1.tmp"},
        {"rel1.txt  Saida Mensal.PDF\t", "rel1.txt", "Saida Mensal.PDF", "rel1.tmp"},
        {"\tREL1.TXT REL1.PDF", "REL1.TXT", "REL1.PDF", "REL1.tmp"},
        {"REL1.TXT REL1.pdf", "REL1.TXT", "", "REL1.tmp"},  // ".PDF" matches exact case only
        {"REL1.TXT A.PDF.PDF", "REL1.TXT", "A.PDF", "REL1.tmp"},
        {"REL1.TXT", "", "", "tmp"},  // no blank: no print name
        {"", "", "", "tmp"},
        {"X.PDF.TXT Y.PDF", "X.PDF.TXT", "Y.PDF", "X.PDF.tmp"},  // ".PDF" after the blank
        {"sub\\R.TXT out\\R.PDF", "sub\\R.TXT", "out\\R.PDF", "sub\\R.tmp"},
    };
    for (const auto& c : cases) {
        // The cases show several rules. Leading blanks are skipped, and the print name runs to the
        // next blank. The PDF name runs through the first exact-case .PDF after that blank. The
        // temporary name swaps the print name's last three characters for tmp, so REL1.TXT gives
        // REL1.tmp and an empty print name gives tmp.
        PdfJobLine job = ParsePdfJobLine(c.line);
        EXPECT_EQ(job.printName, c.print) << c.line;
        EXPECT_EQ(job.pdfName, c.pdf) << c.line;
        EXPECT_EQ(job.tempName, c.temp) << c.line;
    }
}

// The list is read through the form's line buffer; its last line is never a job.
TEST(PdfJobTest, TheLastLineOfAJobListIsNeverAJob) {
    struct Case {
        const char* text;
        std::vector<std::string> jobs;
    } cases[] = {
        {"A.TXT A.PDF\r\n\r\n", {"A.TXT A.PDF"}},
        {"A.TXT A.PDF\r\n", {}},
        {"A.TXT A.PDF", {}},
        {"A.TXT A.PDF\nB.TXT B.PDF\nFIM", {"A.TXT A.PDF", "B.TXT B.PDF"}},
        {"A.TXT A.PDF\rB.TXT B.PDF\r\r", {"A.TXT A.PDF", "B.TXT B.PDF"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        TextBuffer buffer;
        buffer.SetText(c.text);
        // A final line break adds no empty line, so a single job needs an empty line after it; CR,
        // LF and CRLF all end lines, as the "\r\r" case gives A, B and an empty last line.
        EXPECT_EQ(JobLines(buffer.Lines()), c.jobs) << c.text;
    }
}

TEST(PdfJobTest, DerivedNames) {
    EXPECT_EQ(JobListName("JOB01.T2P"), "JOB01.DAT");
    EXPECT_EQ(JobListName("job01.t2p"), "job01.DAT");
    // The last four characters are replaced by .DAT whatever their case.
    EXPECT_EQ(JobListName(".T2P"), ".DAT");
    EXPECT_EQ(TemporaryName("/a/PDF\\REL0001.TXT"), "/a/PDF\\REL0001.tmp");
    EXPECT_EQ(TemporaryName("/a/PDF\\rel.txt"), "/a/PDF\\rel.tmp");
    // Three characters are replaced even when they are no extension: RELATORIO loses RIO.
    EXPECT_EQ(TemporaryName("/a/PDF\\RELATORIO"), "/a/PDF\\RELATOtmp");
}

}  // namespace
}  // namespace lmv::jobs
