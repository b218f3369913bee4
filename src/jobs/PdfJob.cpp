// Job files and job lists of the TXT-to-PDF stage.
#include "jobs/PdfJob.h"

#include "platform/asciitext.h"

namespace lmv::jobs {

std::string TargetFolderName(const std::string& jobText) {
    // OUT\REL1.TXT gives OUT.
    return jobText.substr(0, jobText.find('\\'));
}

std::string JobListName(const std::string& jobFileName) {
    // JOB1.T2P gives JOB1.DAT; a name shorter than four characters gives just .DAT.
    return jobFileName.substr(0, jobFileName.size() >= 4 ? jobFileName.size() - 4 : 0) + ".DAT";
}

std::string TemporaryName(const std::string& path) {
    // A name shorter than three characters is replaced whole.
    return path.substr(0, path.size() >= 3 ? path.size() - 3 : 0) + "tmp";
}

std::vector<std::string> JobLines(const std::vector<std::string>& listLines) {
    if (listLines.empty()) return {};
    return {listLines.begin(), listLines.end() - 1};
}

PdfJobLine ParsePdfJobLine(const std::string& line) {
    PdfJobLine job;
    const std::size_t blank = line.find(' ');
    if (blank != std::string::npos) {
        job.printName = std::string(platform::Trim(std::string_view(line).substr(0, blank)));
        // The search starts past the blank, and the +4 keeps the extension: "REL1.TXT  SAIDA.PDF"
        // gives REL1.TXT, SAIDA.PDF and REL1.tmp.
        const std::size_t pdf = line.find(".PDF", blank + 1);
        if (pdf != std::string::npos)
            job.pdfName = std::string(
                platform::Trim(std::string_view(line).substr(blank + 1, pdf + 4 - blank - 1)));
    }
    // Runs even when the line has no blank, so an empty print name gets the temporary name tmp.
    job.tempName = TemporaryName(job.printName);
    return job;
}

}  // namespace lmv::jobs
