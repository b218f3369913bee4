// Compression jobs and the archiver's parameter strings.
#include "jobs/ArchiveJob.h"

#include <stdexcept>

#include "jobs/ShellParameters.h"

namespace lmv::jobs {

namespace {

// The search resumes after the inserted text, so "A.XML.XML" becomes "A.ZIP.ZIP" and replaced text
// is never matched again.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// The message carries the zero-based index: a job with only one line fails with "(1)".
const std::string& Line(const std::vector<std::string>& lines, std::size_t index) {
    if (index >= lines.size())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    return lines[index];
}

}  // namespace

CompressionJob ParseCompressionJob(const std::vector<std::string>& lines,
                                   const std::string& applicationFolder) {
    const std::string& folder = Line(lines, 0);
    const std::string& file = Line(lines, 1);
    // For lines "OUT" and "dados\NF.XML" with folder "C:\app\", this gives "OUT",
    // "OUT\dados\NF.ZIP" and "C:\app\dados\NF.XML". The folder is joined without a separator, so
    // it must end in one.
    return {folder, folder + "\\" + ReplaceAll(file, ".XML", ".ZIP"), applicationFolder + file};
}

std::string CompressionParameters(const CompressionJob& job) {
    return " a -ibck -afzip -ep " + QuoteParameter(job.arqZip) + " " +
           QuoteParameter(job.arqOrigem);
}

std::string ExtractionParameters(const std::string& archive, const std::string& folder) {
    return " e -y " + QuoteParameter(archive) + " " + QuoteFolderParameter(folder);
}

}  // namespace lmv::jobs
