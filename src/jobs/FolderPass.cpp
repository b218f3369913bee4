// The walk over a folder's job files.
#include "jobs/FolderPass.h"

#include <algorithm>

#include "platform/paths.h"

namespace lmv::jobs {

// folder_ is taken from pattern_, not from the parameter, which has been moved from. This works
// only because pattern_ is declared first.
FolderPass::FolderPass(std::string pattern)
    : pattern_(std::move(pattern)), folder_(platform::ExtractFilePath(pattern_)) {}

std::optional<platform::FoundFile> FolderPass::Next() {
    for (;;) {
        while (position_ < search_.size()) {
            const platform::FoundFile& found = search_[position_++];
            if (met_.count(found.name) || !platform::FileExists(folder_ + found.name)) continue;
            met_.insert(found.name);
            return found;
        }
        search_ = platform::FindFiles(pattern_);
        position_ = 0;
        const bool anyNew = std::any_of(search_.begin(), search_.end(),
                                        [&](const auto& f) { return !met_.count(f.name); });
        // When every name in a fresh search was already yielded, the walk ends; otherwise the loop
        // restarts at that search's first entry.
        if (!anyNew) return std::nullopt;
    }
}

}  // namespace lmv::jobs
