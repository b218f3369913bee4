// Filing a job that cannot be carried out into an error folder beside it, so that the next
// search of its folder goes on with the other jobs, with a trace line saying why.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lmv::jobs {

// Moves each of `names` from `folder` into `errorFolder` (made when missing), replacing files
// of the same name there, and writes the trace line "<first name>: <why>; movido para
// <errorFolder>". Names that are not there, and names holding a folder part, are passed
// over. Returns true when the first name
// (the job file) left `folder`.
bool ArquivarComErro(const std::string& folder, const std::string& errorFolder,
                     const std::vector<std::string>& names, std::string_view why);

// True when the file at `path` is larger than the limit for job files.
bool JobFileTooLarge(const std::string& path);

}  // namespace lmv::jobs
