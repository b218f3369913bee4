// Pages and lines of a print text.
#include "PrintLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/codepage.h"
#include "platform/textfile.h"

namespace lmv::converter {

namespace {

// Only the three marks listed are taken to mean the text must be decoded.
bool HasByteOrderMark(std::string_view b) {
    auto starts = [&](std::string_view mark) { return b.substr(0, mark.size()) == mark; };
    return starts("\xEF\xBB\xBF") || starts("\xFF\xFE") || starts("\xFE\xFF");
}

bool Visible(const std::string& line) {
    return std::any_of(line.begin(), line.end(),
                       [](char c) { return static_cast<unsigned char>(c) > ' '; });
}

bool Blank(const PageLines& page) {
    return std::none_of(page.begin(), page.end(), Visible);
}

}  // namespace

// With a mark, the text is decoded and converted to the Windows code page; without one, the bytes
// are taken as already in that code page. Everything from the first NUL on is dropped.
std::string ToAnsiText(std::string_view bytes) {
    std::string text = HasByteOrderMark(bytes) ? platform::Utf8ToAnsi(platform::DecodeText(bytes))
                                               : std::string(bytes);
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

std::vector<PageLines> SplitPages(std::string_view ansi) {
    // Starts with one page, so the result is never empty.
    std::vector<PageLines> pages(1);
    std::string line;
    // True from a form feed until the next line break: that break only ends the line that
    // held the feed, which was already closed by it, so it makes no empty line.
    bool afterFeed = false;
    // Trims trailing spaces and moves the line onto the current page.
    auto endLine = [&] {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        pages.back().push_back(std::move(line));
        line.clear();
    };

    for (std::size_t k = 0; k < ansi.size(); ++k) {
        const char c = ansi[k];
        if (c == '\r' || c == '\n') {
            // A CR followed by LF counts as a single break.
            if (c == '\r' && k + 1 < ansi.size() && ansi[k + 1] == '\n') ++k;
            if (!(afterFeed && line.empty())) endLine();
            afterFeed = false;
        } else if (c == '\f') {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            if (!line.empty()) endLine();
            pages.emplace_back();
            afterFeed = true;
        } else if (c == '\t') {
            // Tab stops fall every 8 columns: from column 3 a tab adds 5 spaces, from column 8 a
            // full 8.
            line.append(8 - line.size() % 8, ' ');
        } else if (static_cast<unsigned char>(c) >= ' ' && c != '\x7F') {
            line.push_back(c);
        }
    }
    if (!line.empty()) endLine();

    // A leading form feed would leave a first page with nothing visible and a trailing one an
    // empty last page; each is dropped as long as another page remains.
    if (pages.size() > 1 && Blank(pages.front())) pages.erase(pages.begin());
    if (pages.size() > 1 && Blank(pages.back())) pages.pop_back();
    // Blank lines at the very end of the text would only push paper out.
    while (!pages.back().empty() && !Visible(pages.back().back())) pages.back().pop_back();
    return pages;
}

std::size_t LongestLine(const std::vector<PageLines>& pages) {
    std::size_t longest = 0;
    for (const auto& page : pages)
        for (const auto& line : page) longest = std::max(longest, line.size());
    return longest;
}

// Returns nullopt when the margins leave room for less than one character across or one line down.
std::optional<Layout> ComputeLayout(const PageSetup& setup, std::size_t longestLine) {
    Layout layout;
    layout.fontSize = setup.fontSize;
    layout.leading = setup.fontSize * 1.2;
    layout.left = setup.left;
    const double usableWidth = setup.width - setup.left - setup.right;
    const double usableHeight = setup.height - setup.top - setup.bottom;
    const double charWidth = kCharWidthEm * setup.fontSize;
    if (usableWidth < charWidth || usableHeight < setup.fontSize) return std::nullopt;

    // The first line takes the font size and each further line the leading: A4 with 36-point
    // margins leaves 769.89 points, and at size 10 that is floor(759.89 / 12) + 1 = 64 lines.
    layout.linesPerPage =
        std::size_t(std::floor((usableHeight - setup.fontSize) / layout.leading)) + 1;
    layout.firstBaseline = setup.height - setup.top - setup.fontSize * 0.8;

    std::size_t fits = std::size_t(std::floor(usableWidth / charWidth));
    if (longestLine > fits) {
        // Long lines are squeezed sideways, never below kMinHorizontalScale: if 80 characters fit
        // and the longest line has 100, the scale is 80 and 100 then fit; at the minimum, longer
        // lines are still cut by Paginate.
        layout.horizontalScale =
            std::max(kMinHorizontalScale,
                     std::floor(100.0 * usableWidth / (double(longestLine) * charWidth)));
        fits = std::size_t(std::floor(usableWidth / (charWidth * layout.horizontalScale / 100)));
    }
    // At least one character per line, so Paginate's cutting loop always moves forward.
    layout.charsPerLine = std::max<std::size_t>(fits, 1);
    return layout;
}

// Each source page starts a new output page; a page with more lines than linesPerPage continues on
// further pages, and a line over charsPerLine is cut into pieces of that length.
std::vector<PageLines> Paginate(const std::vector<PageLines>& pages, const Layout& layout) {
    std::vector<PageLines> out;
    for (const auto& page : pages) {
        out.emplace_back();
        auto put = [&](std::string line) {
            if (out.back().size() == layout.linesPerPage) out.emplace_back();
            out.back().push_back(std::move(line));
        };
        for (const auto& line : page) {
            if (line.size() <= layout.charsPerLine) {
                put(line);
                continue;
            }
            for (std::size_t at = 0; at < line.size(); at += layout.charsPerLine)
                put(line.substr(at, layout.charsPerLine));
        }
    }
    return out;
}

// Counts pages from breaks and feeds alone, without laying out the text: 130 breaks and 2 feeds at
// 64 lines per page give max(1, 128 / 64) = 2.
std::int64_t MinimumPageCount(std::string_view ansi, std::size_t linesPerPage) {
    std::int64_t feeds = 0, breaks = 0;
    for (std::size_t k = 0; k < ansi.size(); ++k) {
        const char c = ansi[k];
        if (c == '\f') {
            ++feeds;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && k + 1 < ansi.size() && ansi[k + 1] == '\n') ++k;
            ++breaks;
        }
    }
    // A form feed followed by its line break makes no extra line, hence breaks - feeds.
    const std::int64_t lines = std::max<std::int64_t>(0, breaks - feeds);
    const std::int64_t byLines = linesPerPage == 0 ? 0 : lines / std::int64_t(linesPerPage);
    // With no feed and no break this is max(-1, 0) = 0.
    return std::max(feeds - 1, byLines);
}

}  // namespace lmv::converter
