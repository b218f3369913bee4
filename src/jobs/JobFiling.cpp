#include "jobs/JobFiling.h"

#include "jobs/Limits.h"
#include "platform/files.h"
#include "platform/tracelog.h"

namespace lmv::jobs {

bool ArquivarComErro(const std::string& folder, const std::string& errorFolder,
                     const std::vector<std::string>& names, std::string_view why) {
    if (!platform::DirectoryExists(errorFolder)) platform::CreateDirectory(errorFolder);
    bool jobMoved = false;
    for (std::size_t k = 0; k < names.size(); ++k) {
        // Only plain names of `folder` are moved: a name from a job line that holds a path is
        // no business of this folder.
        const std::string& name = names[k];
        if (name.empty() || name == "." || name == ".." ||
            name.find_first_of("\\/") != std::string::npos || !platform::FileExists(folder + name))
            continue;
        const bool moved = platform::MoveFileReplace(folder + names[k], errorFolder + names[k]);
        if (k == 0) jobMoved = moved;
    }
    const std::string job = names.empty() ? std::string() : names.front();
    platform::TraceJob(job,
                       std::string(why) + (jobMoved ? "; movido para " + errorFolder
                                                    : "; não pôde ser movido para " + errorFolder));
    return jobMoved;
}

bool JobFileTooLarge(const std::string& path) {
    return platform::FileSize(path) > limits::kMaxJobFileBytes;
}

}  // namespace lmv::jobs
