// Paths as the Windows programs of an installation write them ("\" separators, names that
// match without regard to letter case), resolved on a case-sensitive POSIX file system.
#pragma once

#include <string>
#include <string_view>

namespace lmv::platform {

// Turns every "\" into "/". Nothing else changes.
std::string ToSlashes(std::string_view path);

// Resolves a path for the disk: separators turned, and every component that does not exist
// as written looked up case-insensitively in its folder (the first match in byte order when
// several match). Components that exist in no case are kept as written, so the result also
// serves as the target of a create or a move.
std::string ResolvePath(std::string_view path);

// Wildcard match of a file name: '*' any run, '?' one character, letters without case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// The folder part of a path up to and including its last separator ("\" or "/").
std::string ExtractFilePath(std::string_view path);

// The name part of a path after its last separator.
std::string ExtractFileName(std::string_view path);

// Makes a path absolute against the current folder (separators turned).
std::string ExpandFileName(std::string_view path);

// The application folder: the folder of the running executable, ending with "/".
// Tests may point it elsewhere with SetApplicationFolder.
std::string ApplicationFolder();
void SetApplicationFolder(std::string folder);

// The running executable's full path.
std::string ExecutablePath();

}  // namespace lmv::platform
