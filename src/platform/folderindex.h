// The platform layer's own cache of folder listings for case-insensitive name lookups.
// Resolving a name that does not exist as written means looking for it in another case; in a
// folder that keeps growing (a month's log folder) a fresh scan per lookup makes a run of jobs
// cost quadratic time. The index keeps each folder's names by their lower-case form.
//
// A listing is trusted while the folder's identity and modification time stay as recorded.
// It is recorded only once the coarse clock has moved past the folder's modification time, so a
// later change by anyone gets a newer time and is noticed. The layer's own creates, moves and
// deletes update the listing in place; a change by another program within the same clock tick
// right after one of ours could go unnoticed until the folder changes again, which costs at
// most a case-variant miss, never a wrong file.
#pragma once

#include <string>

namespace lmv::platform::folderindex {

// The first name (byte order) in `folder` equal to `name` without case, or empty.
// `folder` is a resolved path ending with "/" (or empty for the current folder).
std::string FindNoCase(const std::string& folder, const std::string& name);

// Tells the index that the layer created or removed `path` (resolved).
void NoteAdded(const std::string& path);
void NoteRemoved(const std::string& path);

}  // namespace lmv::platform::folderindex
