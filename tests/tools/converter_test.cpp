// The converter: options, pages and lines in tables; the program as the monitor starts it,
// read back with pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "ConverterOptions.h"
#include "PrintLayout.h"
#include "Processes.h"
#include "TempFolder.h"
#include "jobs/Limits.h"

namespace lmv {
namespace {

namespace fs = std::filesystem;
using converter::PageLines;
using Pages = std::vector<PageLines>;
// The converter program under test, in the build's binary folder.
const std::string kConverter = LMV_BIN_DIR "/TXT2PDF.exe";
// The options as the monitor passes them: -pfs9 sets a 9-point font, -pps7 A4 paper, and -prm,
// -ptm, -pbm and -plm the right, top, bottom and left margins in points; -epp and -epc are not
// page options and are ignored.
const std::vector<std::string> kMonitorOptions = {"-epp",   "-epc",   "-pfs9",  "-pps7",
                                                  "-prm20", "-ptm20", "-pbm20", "-plm100"};

TEST(ConverterOptionsTest, MonitorDefaultsAndBadValues) {
    std::ostringstream warn;
    auto s = converter::ParseConverterOptions(kMonitorOptions, warn);
    EXPECT_EQ(s.fontSize, 9);
    EXPECT_NEAR(s.width, 595.28, 0.01);  // A4
    EXPECT_NEAR(s.height, 841.89, 0.01);
    EXPECT_EQ(s.left, 100);
    EXPECT_EQ(s.right, 20);
    EXPECT_EQ(s.top, 20);
    EXPECT_EQ(s.bottom, 20);
    EXPECT_TRUE(warn.str().empty());  // unknown options are ignored quietly

    // Option letters are read in any case, paper 1 is letter (612 points wide) and the font size
    // may be fractional.
    auto letter = converter::ParseConverterOptions({"-PPS1", "-pfs10.5"}, warn);
    EXPECT_EQ(letter.width, 612);
    EXPECT_EQ(letter.fontSize, 10.5);

    const converter::PageSetup defaults;
    // Each bad value leaves the default in place; only the font size and paper values are checked
    // for a warning that names the option.
    auto bad =
        converter::ParseConverterOptions({"-pfs0", "-pfsx", "-pps8", "-plm-5", "-ptm"}, warn);
    EXPECT_EQ(bad.fontSize, defaults.fontSize);
    EXPECT_EQ(bad.width, defaults.width);
    EXPECT_EQ(bad.left, defaults.left);
    EXPECT_EQ(bad.top, defaults.top);  // "-ptm" alone is not a margin option at all
    EXPECT_NE(warn.str().find("-pfs0"), std::string::npos);
    EXPECT_NE(warn.str().find("-pps8"), std::string::npos);
}

// A form feed ends a page wherever it stands, a line break right after it starts no blank line,
// and a feed at the very start makes no empty page. Tabs go to stops of eight: "a" plus 7 spaces
// puts "b" at column 8, and two more tabs (7 + 8 spaces) put "c" at 24. The control-character
// literal is split so \x1b does not absorb the following b as a hex digit.
TEST(PrintLayoutTest, FormFeedsLineBreaksAndControls) {
    struct Case {
        const char* what;
        std::string text;
        Pages pages;
    } cases[] = {
        {"one line", "abc", {{"abc"}}},
        {"final break adds no line", "abc\r\n", {{"abc"}}},
        {"feed at the end of a marker line",
         "a\r\nEND\f\r\nb\r\nEND\f\r\n",
         {{"a", "END"}, {"b", "END"}}},
        {"feed at the start of a line", "a\r\n\fb\r\n", {{"a"}, {"b"}}},
        {"feed inside a line", "a\fb", {{"a"}, {"b"}}},
        {"blank page between two feeds", "a\f\fb", {{"a"}, {}, {"b"}}},
        {"feed first makes no blank page", "\fa", {{"a"}}},
        {"blank line after a feed is kept", "a\f\r\n\r\nb", {{"a"}, {"", "b"}}},
        {"trailing blank lines go", "a\r\n\r\n  \r\n", {{"a"}}},
        {"LF and CR alone", "a\nb\rc", {{"a", "b", "c"}}},
        {"tabs to stops of eight", "a\tb\t\tc", {{"a       b               c"}}},
        {"controls dropped, trailing blanks cut",
         "a\x01\x1b"
         "b \x7f  ",
         {{"ab"}}},
        {"Windows-1252 kept", "Relat\xF3rio \x80", {{"Relat\xF3rio \x80"}}},
        {"nothing", "", {{}}},
    };
    // Empty text still gives one page with no lines.
    for (const auto& c : cases) EXPECT_EQ(converter::SplitPages(c.text), c.pages) << c.what;
}

TEST(PrintLayoutTest, ByteOrderMarksAndNul) {
    // With a UTF-8 byte order mark the text is converted to single bytes, and the final three-byte
    // sequence, which has no single-byte form, comes out as "?".
    EXPECT_EQ(converter::ToAnsiText("\xEF\xBB\xBFJos\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD"),
              "Jos\xE9 \x80 ?");
    // std::string with an explicit length keeps the embedded NULs; a UTF-16LE mark is converted as
    // well.
    EXPECT_EQ(converter::ToAnsiText(std::string("\xFF\xFEO\0i\0", 6)), "Oi");
    // Without a byte order mark a NUL cuts the text.
    EXPECT_EQ(converter::ToAnsiText(std::string("ab\0cd", 5)), "ab");
    // Without a mark, high bytes pass unchanged even where they are not valid UTF-8.
    EXPECT_EQ(converter::ToAnsiText("\xE9\x80"), "\xE9\x80");
}

TEST(PrintLayoutTest, WideLinesAreNarrowedThenWrappedAndLongPagesContinue) {
    converter::PageSetup a4;  // 595 x 842, margins 36
    // The character width is 0.6 of the font size: (595.28 − 72) / 6 is about 87.2, so 87 fit. The
    // first line needs the font height, each further one a leading of 12.
    a4.fontSize = 10;         // 6 points a character: 87 fit
    auto fits = converter::ComputeLayout(a4, 80);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->horizontalScale, 100);
    EXPECT_EQ(fits->charsPerLine, 87u);
    EXPECT_EQ(fits->linesPerPage, 64u);  // (770 - 10) / 12 + 1

    // A 132-character line does not fit in 87, so glyphs are narrowed below 100% until at least
    // 132 fit.
    auto narrowed = converter::ComputeLayout(a4, 132);
    ASSERT_TRUE(narrowed);
    EXPECT_LT(narrowed->horizontalScale, 100);
    EXPECT_GE(narrowed->charsPerLine, 132u);

    // At 400 characters narrowing stops at kMinHorizontalScale, and Paginate wraps the line into
    // pieces no longer than charsPerLine.
    auto wrapped = converter::ComputeLayout(a4, 400);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ(wrapped->horizontalScale, converter::kMinHorizontalScale);
    const std::string line(400, 'x');
    Pages pages = converter::Paginate({{line}}, *wrapped);
    ASSERT_EQ(pages.size(), 1u);
    std::string joined;
    for (const auto& l : pages[0]) {
        EXPECT_LE(l.size(), wrapped->charsPerLine);
        joined += l;
    }
    EXPECT_EQ(joined, line);  // nothing lost

    PageLines many(150, "l");
    // Lines fill pages of 64; each input page, as split at form feeds, starts a new output page
    // and never shares one.
    Pages split = converter::Paginate({many, {"next"}}, *fits);
    ASSERT_EQ(split.size(), 4u);  // 64 + 64 + 22, then the page after the form feed
    EXPECT_EQ(split[2].size(), 22u);
    EXPECT_EQ(split[3], PageLines{"next"});

    converter::PageSetup cramped = a4;
    // Margins of 300 + 300 exceed the 595-point width, so no layout exists and ComputeLayout
    // returns empty.
    cramped.left = cramped.right = 300;
    EXPECT_FALSE(converter::ComputeLayout(cramped, 1));
}

class ConverterProgramTest : public testing::Test {
protected:
    // The program takes the text path, then the PDF path, then the options.
    test::ProgramResult Convert(const std::string& text, const std::string& pdf,
                                std::vector<std::string> options = kMonitorOptions) {
        std::vector<std::string> args{text, pdf};
        args.insert(args.end(), options.begin(), options.end());
        return test::RunProgram(kConverter, args, dir.Path().string());
    }
    std::string PdfText(const std::string& pdf) {
        // -layout keeps the columns as placed; "-" sends the text to standard output.
        return test::ShellOutput("pdftotext -layout '" + dir.Folder() + pdf + "' -");
    }
    std::string PdfInfo(const std::string& pdf) {
        return test::ShellOutput("pdfinfo '" + dir.Folder() + pdf + "'");
    }
    test::TempFolder dir;
};

TEST_F(ConverterProgramTest, OneLineGivesAFullSizedPdfThatReadsBack) {
    dir.Write("PDF/R.tmp", "Relat\xF3rio de teste \x80 1\r\n");
    // Both paths use backslashes and a different letter case: the existing PDF folder is matched,
    // and the new file keeps the name as given, R.PDF.
    auto r = Convert(dir.Folder() + "PDF\\r.TMP", dir.Folder() + "pdf\\R.PDF");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GE(fs::file_size(dir.Path() / "PDF/R.PDF"), 2000u);
    // The single-byte input reads back as UTF-8, and pdftotext ends each page with a form feed.
    EXPECT_EQ(PdfText("PDF/R.PDF"), "Relatório de teste € 1\n\f");
    const std::string info = PdfInfo("PDF/R.PDF");
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("Title:           R"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         TXT2PDF.exe"), std::string::npos) << info;
    EXPECT_NE(info.find("Metadata Stream: yes"), std::string::npos) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
}

TEST_F(ConverterProgramTest, OnePagePerFormFeedAndOverflowGoesOn) {
    std::string text;
    // Each page ends with a form feed then CRLF; the trailing CRLF after the last feed adds no
    // fourth page.
    for (int page = 1; page <= 3; ++page)
        text += "pagina " + std::to_string(page) + "\r\n( FINAL DA FL.NR. " + std::to_string(page) +
                " )\f\r\n";
    dir.Write("p.tmp", text);
    ASSERT_EQ(Convert("p.tmp", "p.pdf").exitCode, 0);
    EXPECT_NE(PdfInfo("p.pdf").find("Pages:           3"), std::string::npos);
    const std::string back = PdfText("p.pdf");
    EXPECT_NE(back.find("pagina 2\n( FINAL DA FL.NR. 2 )"), std::string::npos) << back;

    std::string longPage;
    for (int k = 0; k < 200; ++k) longPage += "linha " + std::to_string(k) + "\r\n";
    dir.Write("long.tmp", longPage);
    // A 10-point font on A4 with default margins gives 64 lines a page, so 200 lines need 64 × 3 +
    // 8, four pages.
    ASSERT_EQ(Convert("long.tmp", "long.pdf", {"-pfs10", "-pps7"}).exitCode, 0);
    EXPECT_NE(PdfInfo("long.pdf").find("Pages:           4"), std::string::npos);  // 64 a page
    EXPECT_NE(PdfText("long.pdf").find("linha 199"), std::string::npos);
}

TEST_F(ConverterProgramTest, PaperSizeAndWideReportLines) {
    // 131 characters. On letter paper with margins 100 and 20, 492 points remain; at 5.4 points a
    // character (0.6 of 9) about 91 fit, so the line must be narrowed.
    const std::string wide = std::string(60, 'A') + std::string(70, 'B') + "|";
    dir.Write("w.tmp", wide + "\r\n");
    ASSERT_EQ(Convert("w.tmp", "w.pdf", {"-pps1", "-pfs9", "-plm100", "-prm20"}).exitCode, 0);
    EXPECT_NE(PdfInfo("w.pdf").find("612 x 792 pts (letter)"), std::string::npos);
    // Narrowed, not wrapped: the line reads back whole.
    EXPECT_NE(PdfText("w.pdf").find(wide), std::string::npos);
}

TEST_F(ConverterProgramTest, ReplacesAnOldPdfAndLeavesNoTemporaryFile) {
    dir.Write("a.tmp", "novo\r\n");
    dir.Write("a.pdf", "old");
    ASSERT_EQ(Convert("a.tmp", "a.pdf").exitCode, 0);
    EXPECT_NE(PdfText("a.pdf").find("novo"), std::string::npos);
    // Only a.tmp and a.pdf remain: the old PDF was replaced and no temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST_F(ConverterProgramTest, FailuresWriteNoPdf) {
    auto missing = Convert("none.tmp", "none.pdf");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.tmp"), std::string::npos) << missing.err;

    dir.Write("x.tmp", "x\r\n");
    // A missing output folder is not created; the conversion fails.
    EXPECT_EQ(Convert("x.tmp", "nofolder/x.pdf").exitCode, 1);
    // An empty PDF name leaves only the folder: nothing to write.
    EXPECT_EQ(Convert("x.tmp", dir.Folder() + "PDF\\").exitCode, 1);
    // 800 points of margin exceed the A4 width, so no layout exists.
    EXPECT_EQ(Convert("x.tmp", "x.pdf", {"-plm400", "-prm400"}).exitCode, 1);
    // A single argument is a usage error, exit 2.
    EXPECT_EQ(test::RunProgram(kConverter, {"x.tmp"}, dir.Path().string()).exitCode, 2);
    // Only x.tmp is left: no failure wrote a PDF or made a folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

// Texts that would need more pages than the converter makes (its PDF library fails at 32,768)
// are refused with a reason and no PDF, whether the pages come from form feeds or from lines.
TEST_F(ConverterProgramTest, TooManyPagesAreRefusedCleanly) {
    std::string feeds;
    for (int k = 0; k < 32768; ++k) feeds += "x\f";
    std::string lines;
    // At 80 lines a page this is one page more than kMaxPdfPages.
    for (std::int64_t k = 0; k < (limits::kMaxPdfPages + 1) * 80; ++k) lines += "x\r\n";
    for (const std::string& text : {feeds, lines}) {
        dir.Write("big.tmp", text);
        auto r = Convert("big.tmp", "big.pdf");
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("more than the limit of 30000"), std::string::npos) << r.err;
        EXPECT_FALSE(dir.Exists("big.pdf"));
    }
    // 32768 feeds count as 32767 pages, two feeds alone as 1, and 800 line feeds at 80 a page as
    // 10.
    EXPECT_EQ(converter::MinimumPageCount(feeds, 80), 32767);
    EXPECT_EQ(converter::MinimumPageCount("\f\f", 80), 1);
    EXPECT_EQ(converter::MinimumPageCount(std::string(800, '\n'), 80), 10);
}

TEST_F(ConverterProgramTest, PrintTextsOverTheSizeLimitAreRefused) {
    // One byte over kMaxPrintTextBytes.
    dir.Write("huge.tmp", std::string(std::size_t(limits::kMaxPrintTextBytes) + 1, 'x'));
    auto r = Convert("huge.tmp", "huge.pdf");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("more than the limit"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.Exists("huge.pdf"));
}

}  // namespace
}  // namespace lmv
