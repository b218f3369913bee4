// What the compression and decompression stages read from a job and hand to the archiver.
#pragma once

#include <string>
#include <vector>

namespace lmv::jobs {

// A compression job file: line 1 is the folder of the archive (used as written), line 2 the
// file to pack, relative to the application folder.
struct CompressionJob {
    std::string pastaArq;   // line 1
    std::string arqZip;     // line 1, "\", line 2 with every ".XML" (exact case) made ".ZIP"
    std::string arqOrigem;  // application folder + line 2
};

// Reads a compression job from its lines; further lines are ignored. Throws std::out_of_range
// ("List index out of bounds (n)") when a line is missing, the error the stage lets escape.
CompressionJob ParseCompressionJob(const std::vector<std::string>& lines,
                                   const std::string& applicationFolder);

// " a -ibck -afzip -ep " + the quoted archive path + " " + the quoted source path.
std::string CompressionParameters(const CompressionJob& job);

// " e -y " + the quoted archive path + " " + the quoted folder, its trailing backslash just
// before the closing quote.
std::string ExtractionParameters(const std::string& archive, const std::string& folder);

}  // namespace lmv::jobs
