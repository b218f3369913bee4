// Print-text cleaning.
#include "jobs/PrintText.h"

#include <algorithm>

#include "platform/textfile.h"

namespace lmv::jobs {

namespace {

// The rule, one line at a time.
class Cleaner {
public:
    enum class Action { Drop, Keep, KeepWithFormFeed };

    // The lines marker, blank, Titulo, x give: the marker kept with a form feed, the blank
    // dropped, Titulo dropped (it ends the skipping), and x kept.
    Action Next(std::string_view line) {
        // Tested before the skipping state, so a marker inside the filler is kept and the skipping
        // starts over from it.
        if (line.find(kPageEndMarker) != std::string_view::npos) {
            skipping_ = true;
            return Action::KeepWithFormFeed;
        }
        if (!skipping_) return Action::Keep;
        const bool visible = std::any_of(
            line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
        if (visible) skipping_ = false;
        return Action::Drop;
    }

private:
    bool skipping_ = false;
};

}  // namespace

std::vector<std::string> CleanPrintText(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    Cleaner cleaner;
    for (const std::string& line : lines) {
        switch (cleaner.Next(line)) {
            case Cleaner::Action::Drop:
                break;
            case Cleaner::Action::Keep:
                kept.push_back(line);
                break;
            case Cleaner::Action::KeepWithFormFeed:
                // The form feed becomes part of the kept line's own text.
                kept.push_back(line + '\f');
                break;
        }
    }
    return kept;
}

std::string CleanPrintTextCrLf(std::string_view text) {
    std::string out;
    // The extra eighth leaves room for the CR LF and form feeds added after kept lines.
    out.reserve(text.size() + text.size() / 8);
    Cleaner cleaner;
    platform::ForEachLine(text, [&](std::string_view line) {
        const Cleaner::Action action = cleaner.Next(line);
        if (action == Cleaner::Action::Drop) return;
        out.append(line);
        if (action == Cleaner::Action::KeepWithFormFeed) out += '\f';
        out += "\r\n";
    });
    return out;
}

}  // namespace lmv::jobs
