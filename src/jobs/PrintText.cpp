// Print-text cleaning.
#include "jobs/PrintText.h"

#include <algorithm>

namespace lmv::jobs {

std::vector<std::string> CleanPrintText(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    kept.reserve(lines.size());
    bool skipping = false;
    for (const std::string& line : lines) {
        if (line.find(kPageEndMarker) != std::string::npos) {
            kept.push_back(line + '\f');
            skipping = true;
        } else if (skipping) {
            const bool visible = std::any_of(line.begin(), line.end(), [](char c) {
                return static_cast<unsigned char>(c) > ' ';
            });
            if (visible) skipping = false;
        } else {
            kept.push_back(line);
        }
    }
    return kept;
}

}  // namespace lmv::jobs
