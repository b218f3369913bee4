// Containment of paths that job files name. A job file may name files to read, folders to
// create and files to write; none of that may reach outside the application folder, whatever
// the job file says ("..", absolute paths, drive letters, symbolic links leading out).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lmv::platform {

// What the caller means to do with the path.
enum class PathUse {
    Anything,  // no demand on the kind of entry
    File,      // read: must exist and be a regular file (links followed)
    NewFile,   // write: missing, or an existing regular file
    Folder,    // missing, or an existing folder
};

// Resolves `path` ("\" or "/" separators, any letter case, as a job file writes it) against
// `appFolder` and returns the real path it names, with every existing component as it is on
// disk (case-insensitive lookup, symbolic links followed) and without a trailing "/". Missing
// trailing components are kept as written, so the result also serves as the target of a
// create or a move.
//
// A relative path is taken from `appFolder`; an absolute one is accepted only when it lies
// below `appFolder` (as given or as its real path). Returns nothing when:
// - the path leaves the application folder at any step ("..", a symbolic link leading out,
//   an absolute path elsewhere, a Windows drive letter or network path);
// - a symbolic link on the way is dangling or loops (writing through it could create a file
//   anywhere);
// - the entry does not fit `use`;
// - the path holds a NUL, or `appFolder` itself does not exist.
// An empty path or "." names the application folder itself; a path that starts with "\" is
// absolute, as on Windows, and refused unless it lies below `appFolder`.
//
// The answer describes the disk at the time of the call; a later change of the folders by
// another program is not covered.
std::optional<std::string> ResolveInside(std::string_view appFolder, std::string_view path,
                                         PathUse use = PathUse::Anything);

}  // namespace lmv::platform
