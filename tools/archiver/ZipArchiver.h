// Adding files to ZIP archives and extracting them, on libzip.
#pragma once

#include <cstdint>
#include <ostream>

#include "ArchiverCommand.h"
#include "jobs/Limits.h"

namespace lmv::archiver {

// What one extraction may cost. An archive over a limit is refused whole: nothing of it is
// written (sizes and counts are checked from its directory first, and the bytes really
// extracted are counted as well, in case the directory lies).
struct ExtractLimits {
    std::int64_t maxEntries = limits::kMaxArchiveEntries;
    std::int64_t maxTotalBytes = limits::kMaxExtractedBytes;
    std::int64_t maxEntryBytes = limits::kMaxEntryBytes;
};

// Exit statuses of the archiver program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;         // missing file, damaged archive, entry not written
inline constexpr int kExitBadCommandLine = 2;  // nothing was touched

// Adds the operands to the archive, replacing entries of the same name; the archive is made
// when missing (with its folder). Every operand is checked before anything is written, and
// libzip writes the new archive beside the old one and renames it, so a failure never leaves a
// half-written archive in place of a good one. Reasons for failures go to `err`.
int AddFiles(const ArchiverCommand& cmd, std::ostream& err);

// Extracts every file entry under its bare name (stored folders dropped) into the target
// folder (made when missing; the current folder when none is given). Existing files are
// replaced only with -y. Entry names never reach outside the folder: only the part after the
// last "/" or "\" is used, and "", "." and ".." are refused. Each file is written under a
// temporary name and renamed once every entry has been read, so a damaged entry never replaces
// a good file and a refused archive leaves nothing behind. Returns kExitFailure when the
// archive cannot be read, is over a limit, or any entry failed; a damaged entry does not keep
// the other entries from being extracted. The folder is listed once, so the time grows
// linearly with the number of entries.
int ExtractAll(const ArchiverCommand& cmd, std::ostream& err, const ExtractLimits& limits = {});

// Runs a parsed command.
int RunArchiverCommand(const ArchiverCommand& cmd, std::ostream& err);

}  // namespace lmv::archiver
