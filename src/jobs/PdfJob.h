// What the TXT-to-PDF stage reads from its job files and job lists.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lmv::jobs {

// The target folder named by a job file's whole text: the text before its first backslash,
// or the whole text (line breaks included) when it holds none. Relative to the application
// folder.
std::string TargetFolderName(const std::string& jobText);

// The job list of a job file: its name less the last four characters, then ".DAT".
std::string JobListName(const std::string& jobFileName);

// A path or name with its last three characters replaced by "tmp" (REL1.TXT -> REL1.tmp).
std::string TemporaryName(const std::string& path);

// The lines of a job list that are jobs: every line but the last.
std::vector<std::string> JobLines(const std::vector<std::string>& listLines);

struct PdfJobLine {
    std::string printName;  // before the first blank, trimmed; "" when the line has no blank
    std::string pdfName;    // after the first blank up to the first ".PDF" (exact case),
                            // trimmed; "" when no ".PDF" follows the blank
    std::string tempName;   // TemporaryName(printName)
};

PdfJobLine ParsePdfJobLine(const std::string& line);

}  // namespace lmv::jobs
