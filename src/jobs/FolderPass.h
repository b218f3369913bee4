// One stage call's walk over the job files of a folder. A stage searches again whenever its
// search is exhausted, so that jobs arriving meanwhile are handled in the same call; a file
// that stays behind (it cannot be deleted, moved or processed yet) would then be met again
// and again. The walk yields every name at most once and ends when a fresh search finds
// nothing it has not yielded before: such files wait for the next cycle.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

namespace lmv::jobs {

class FolderPass {
public:
    // `pattern` is a folder and a wildcard name, e.g. application folder + "PDF\*.T2P".
    explicit FolderPass(std::string pattern);

    // The next entry not yet yielded, in search order; nothing when a fresh search finds no
    // new entry. Entries that vanished since the search are passed over.
    std::optional<platform::FoundFile> Next();

private:
    std::string pattern_;
    std::string folder_;
    std::vector<platform::FoundFile> search_;
    std::size_t position_ = 0;
    std::set<std::string> met_;
};

}  // namespace lmv::jobs
