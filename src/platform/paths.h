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

// The application folder: where the job folders, the settings file and the e-mail logs live,
// ending with "/". One rule decides it:
//   1. the folder given with SetApplicationFolder (the monitor's "--folder DIR", or a test);
//   2. else the executable's folder, when it is a portable installation: the outside programs
//      lie beside the executable (build/bin, or a copy of it) and the folder is writable;
//   3. else "lumetraMonitorVelos" in the user's data folder ($XDG_DATA_HOME, by default
//      ~/.local/share), as for an installed package. SelectApplicationFolder makes it.
std::string ApplicationFolder();
void SetApplicationFolder(std::string folder);

// Settles the monitor's application folder at start-up: `given` (from "--folder DIR",
// relative to the current folder) must name an existing folder; an empty `given` leaves the
// rule above, which makes the data folder when needed. Returns an empty text, or why the folder
// cannot serve (missing, not a folder, not writable); the folder is then not changed.
std::string SelectApplicationFolder(const std::string& given);

// Rules 2 and 3 for a given executable and environment (empty texts for unset variables);
// makes no folder.
std::string DefaultApplicationFolder(const std::string& executablePath,
                                     const std::string& xdgDataHome, const std::string& home);

// Where an outside program (WinRAR.exe, TXT2PDF.exe) is started from: beside the executable,
// else in the installed programs folder (libexec), else in the application folder. The path
// is returned even when the program is in none of them, so that a warning can name it.
std::string OutsideProgramPath(std::string_view name);

// The running executable's full path.
std::string ExecutablePath();

}  // namespace lmv::platform
