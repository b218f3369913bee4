// Writes laid-out pages of Windows-1252 lines as a PDF: a monospaced standard font in the
// Windows code page, the document information (title, creator, dates) both in the information
// dictionary and as an XMP metadata packet with the customary room for later edits.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "ConverterOptions.h"
#include "PrintLayout.h"

namespace lmv::converter {

class PdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DocumentInfo {
    std::string title;  // UTF-8
    std::string creator = "TXT2PDF.exe";
};

// Writes the PDF to `path`, replacing the file there. Throws PdfError when the document cannot
// be made or the file cannot be written.
void WritePdf(const std::vector<PageLines>& pages, const PageSetup& setup, const Layout& layout,
              const DocumentInfo& info, const std::string& path);

}  // namespace lmv::converter
