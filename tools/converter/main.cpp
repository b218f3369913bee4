// The converter program: TXT2PDF.exe <text file> <pdf file> [options]. Started detached by the
// monitor, it reports only through stderr and its exit status. The PDF is written under a
// temporary name beside its target and renamed, so nobody ever sees a half-written PDF.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "ConverterOptions.h"
#include "PdfWriter.h"
#include "PrintLayout.h"
#include "jobs/Limits.h"
#include "platform/cmdline.h"
#include "platform/paths.h"
#include "platform/textfile.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitBadCommandLine = 2;

std::string TitleOf(const std::string& pdfPath) {
    std::string name = lmv::platform::ExtractFileName(pdfPath);
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

// Runs every step in order and stops at the first failure with a stderr message and status 1:
// check the target and its folder, check the text's size before reading it, read and convert it,
// refuse too many pages before splitting, split, lay out and paginate, count pages again, then
// write a temporary PDF and rename it over the target.
int Convert(const std::string& textArg, const std::string& pdfArg,
            const std::vector<std::string>& options) {
    using namespace lmv;
    const std::string textPath = platform::ResolvePath(textArg);
    const std::string pdfPath = platform::ResolvePath(pdfArg);
    const std::string pdfName = platform::ExtractFileName(pdfPath);
    std::string folder = platform::ExtractFilePath(pdfPath);
    // ExtractFilePath gave no folder part, so the current directory is used; the temporary name
    // below is joined without a separator, so the folder must end in one.
    if (folder.empty()) folder = "./";

    struct stat st;
    // An empty name or an existing directory at the target is refused; a target that does not
    // exist yet is fine, since it will be created.
    if (pdfName.empty() || (stat(pdfPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        std::cerr << "TXT2PDF.exe: " << pdfArg << " names a folder, not a PDF file\n";
        return kExitFailure;
    }
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::cerr << "TXT2PDF.exe: the folder of " << pdfArg << " does not exist\n";
        return kExitFailure;
    }

    // The size is checked only when stat finds a regular file, so an oversized text is refused
    // without being read; other cases are left to ReadFileBytes, which reports its own error.
    if (stat(textPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size > limits::kMaxPrintTextBytes) {
        std::cerr << "TXT2PDF.exe: " << textArg << " has " << st.st_size
                  << " bytes, more than the limit of " << limits::kMaxPrintTextBytes
                  << "; no PDF written\n";
        return kExitFailure;
    }
    std::string bytes;
    try {
        bytes = platform::ReadFileBytes(textPath);
    } catch (const platform::FileError& e) {
        std::cerr << "TXT2PDF.exe: " << e.what() << "\n";
        return kExitFailure;
    }

    const converter::PageSetup setup = converter::ParseConverterOptions(options, std::cerr);
    // A negative count marks an estimate: -5000 prints "makes at least 5000 pages", while 5000
    // prints "makes 5000 pages".
    auto tooManyPages = [&](std::int64_t pages) {
        std::cerr << "TXT2PDF.exe: " << textArg << " makes " << (pages > 0 ? "" : "at least ")
                  << std::abs(pages) << " pages, more than the limit of " << limits::kMaxPdfPages
                  << "; no PDF written\n";
        return kExitFailure;
    };
    const std::string ansi = converter::ToAnsiText(bytes);
    bytes = std::string();
    // Every form feed starts a page and every page holds a bounded number of lines: a text
    // that needs too many pages is refused before it is split.
    if (auto roomy = converter::ComputeLayout(setup, 1)) {
        // A longest line of one character needs no wrapping, so this count is a lower bound. When
        // even that layout fails, the check is skipped and the margin error below is reported
        // instead.
        const std::int64_t atLeast = converter::MinimumPageCount(ansi, roomy->linesPerPage);
        if (atLeast > limits::kMaxPdfPages) return tooManyPages(-atLeast);
    }
    std::vector<converter::PageLines> pages = converter::SplitPages(ansi);
    auto layout = converter::ComputeLayout(setup, converter::LongestLine(pages));
    if (!layout) {
        std::cerr << "TXT2PDF.exe: the margins leave no room for text on the paper\n";
        return kExitFailure;
    }
    pages = converter::Paginate(pages, *layout);
    // Wrapping and overfull pages can add pages beyond the estimate, so the exact count is checked
    // again.
    if (std::int64_t(pages.size()) > limits::kMaxPdfPages)
        return tooManyPages(std::int64_t(pages.size()));

    // The temporary file sits in the target's own folder, hidden by a leading dot, so the rename
    // stays on one file system; mkstemp replaces the six X's and creates the file.
    std::string temp = folder + "." + pdfName + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        std::cerr << "TXT2PDF.exe: cannot write into " << folder << "\n";
        return kExitFailure;
    }
    // Only the file's name is kept; WritePdf writes it by path.
    close(fd);
    try {
        converter::WritePdf(pages, setup, *layout, {TitleOf(pdfPath)}, temp);
        // The umask can only be read by setting it, so it is set to 0 and restored at once. The
        // file then gets the mode a newly created file would have, for example 0644 under a umask
        // of 022, instead of mkstemp's 0600.
        mode_t mask = umask(0);
        umask(mask);
        chmod(temp.c_str(), 0666 & ~mask);
        if (rename(temp.c_str(), pdfPath.c_str()) != 0)
            throw converter::PdfError("cannot replace " + pdfPath);
    } catch (const std::exception& e) {
        // On any failure the temporary file is removed, so no partial file stays behind.
        unlink(temp.c_str());
        std::cerr << "TXT2PDF.exe: " << e.what() << "\n";
        return kExitFailure;
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    const lmv::platform::CommandLineSpec spec{
        .program = "TXT2PDF.exe",
        .operands = "TEXTFILE PDFFILE [-pfsN] [-ppsN] [-plmN] [-prmN] [-ptmN] [-pbmN]",
        .summary = "Prints a text file (Windows-1252, form feeds between pages) to a PDF file.",
        .singleDashIsOperand = true,
        .maxOperands = std::size_t(-1)};
    const auto cli =
        lmv::platform::ParseCommandLine(spec, {argv + 1, argv + argc}, std::cout, std::cerr);
    // The parser ended the run itself: a status of 0 passes through, and every other status
    // becomes 2.
    if (cli.exitStatus) return *cli.exitStatus == 0 ? 0 : kExitBadCommandLine;
    const std::vector<std::string>& args = cli.line.operands;
    if (args.size() < 2) {
        std::cerr << lmv::platform::UsageText(spec);
        return kExitBadCommandLine;
    }
    // Everything after the two paths is passed on as converter options, such as -pfs10.
    return Convert(args[0], args[1], std::vector<std::string>(args.begin() + 2, args.end()));
}
