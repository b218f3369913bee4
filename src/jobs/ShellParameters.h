// Quoting of the parameter strings handed to the outside programs. Programs split their
// parameters by the Windows command-line rules, where a backslash escapes a following quote;
// paths taken from job files and folder entries are quoted so that no name can add, split
// or change an argument.
#pragma once

#include <string>
#include <string_view>

namespace lmv::jobs {

// The argument in double quotes, escaped so that the Windows rules give it back unchanged:
// a plain path comes out as "path".
std::string QuoteParameter(std::string_view argument);

// A folder written with its trailing backslash just before the closing quote ("C:\x\"), the
// way the archiver is given its target folder; inner quotes are escaped as above.
std::string QuoteFolderParameter(std::string_view folderWithBackslash);

}  // namespace lmv::jobs
