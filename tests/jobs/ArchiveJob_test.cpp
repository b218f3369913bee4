// Compression jobs and the parameter strings of the archiver, read back the way the archiver
// splits them.
#include "jobs/ArchiveJob.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "jobs/ShellParameters.h"
#include "platform/process.h"

namespace lmv::jobs {
namespace {

const std::string kApp = "/opt/lmv/";

TEST(ArchiveJobTest, ArchiveAndSourcePathsFromTheTwoLines) {
    struct Case {
        std::vector<std::string> lines;
        const char* zip;
        const char* source;
    } cases[] = {
        {{"F", "nota.XML"}, "F\\nota.ZIP", "/opt/lmv/nota.XML"},
        {{"F", "nota.xml"}, "F\\nota.xml", "/opt/lmv/nota.xml"},  // exact case only
        {{"F", "a.XML.XML"}, "F\\a.ZIP.ZIP", "/opt/lmv/a.XML.XML"},
        {{"F", "sub\\n.XML"}, "F\\sub\\n.ZIP", "/opt/lmv/sub\\n.XML"},
        {{" C:\\Saida ", "n.XML", "ignored"}, " C:\\Saida \\n.ZIP", "/opt/lmv/n.XML"},
    };
    for (const auto& c : cases) {
        CompressionJob job = ParseCompressionJob(c.lines, kApp);
        EXPECT_EQ(job.pastaArq, c.lines[0]);
        EXPECT_EQ(job.arqZip, c.zip);
        EXPECT_EQ(job.arqOrigem, c.source);
    }
}

TEST(ArchiveJobTest, AMissingLineIsAListIndexError) {
    try {
        ParseCompressionJob({"F"}, kApp);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (1)");
    }
    EXPECT_THROW(ParseCompressionJob({}, kApp), std::out_of_range);
}

TEST(ArchiveJobTest, ParameterStringsAsTheArchiverIsGivenThem) {
    CompressionJob job = ParseCompressionJob({"F", "nota.XML"}, kApp);
    EXPECT_EQ(CompressionParameters(job),
              " a -ibck -afzip -ep \"F\\nota.ZIP\" \"/opt/lmv/nota.XML\"");
    EXPECT_EQ(ExtractionParameters("/opt/lmv/RETORNO\\a.zip", "/opt/lmv/RETORNO\\"),
              " e -y \"/opt/lmv/RETORNO\\a.zip\" \"/opt/lmv/RETORNO\\\"");
}

// Whatever a job file or a file name holds, it reaches the program as one argument.
TEST(ArchiveJobTest, QuotedParametersSplitBackToTheirArguments) {
    const std::string hostile[] = {
        "plain",         "with blank",     "quote\"inside",       "\" -df \"",
        "ends\\",        "ends\\\\",       "back\\\"slash",       "",
        "two\"\"quotes", "C:\\a b\\c.XML", "\\\\server\\share\\",
    };
    for (const std::string& a : hostile) {
        for (const std::string& b : hostile) {
            auto args =
                platform::SplitCommandLine(QuoteParameter(a) + " " + QuoteParameter(b) + " -pfs9");
            ASSERT_EQ(args.size(), 3u) << a << " | " << b;
            EXPECT_EQ(args[0], a);
            EXPECT_EQ(args[1], b);
            EXPECT_EQ(args[2], "-pfs9");
        }
    }
}

// The folder keeps its written form ("...\RETORNO\"), which splits into the folder followed
// by a stray quote; the archiver drops that quote. A quote inside stays inside.
TEST(ArchiveJobTest, ExtractionFolderStaysTheLastArgument) {
    auto args = platform::SplitCommandLine(
        ExtractionParameters("/x/RETORNO\\a\" -o \".zip", "/x/RETORNO\\"));
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[2], "/x/RETORNO\\a\" -o \".zip");
    EXPECT_EQ(args[3], "/x/RETORNO\"");
}

}  // namespace
}  // namespace lmv::jobs
