// Turning a print text into the pages of the PDF: form feeds end pages, pages that overflow
// go on, lines too wide for the paper are narrowed and, past a limit, wrapped. Pure logic,
// without the PDF library, so it is tested and measured on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConverterOptions.h"

namespace lmv::converter {

using PageLines = std::vector<std::string>;

// Bytes of a print file to Windows-1252 text. Without a byte-order mark the bytes already
// are Windows-1252; with one (UTF-8, UTF-16) the text is converted and characters outside
// the code page become "?". A NUL ends the text.
std::string ToAnsiText(std::string_view bytes);

// Splits a Windows-1252 text at line breaks (CR LF, LF, CR) and form feeds: a form feed ends
// its page, and what follows it on the line starts the next one. Tabs go to the next stop of
// eight columns, other control characters are dropped, trailing blanks removed. A first or
// last page without visible text is dropped when other pages exist (a form feed at the very
// start or end of the text makes no blank page); blank pages between form feeds stay. The
// result always holds at least one page.
std::vector<PageLines> SplitPages(std::string_view ansi);

// The longest line of the pages, in characters.
std::size_t LongestLine(const std::vector<PageLines>& pages);

// Where the text goes on the paper. The font is monospaced (0.6 em per character).
struct Layout {
    double fontSize = 0;
    double leading = 0;            // distance between baselines
    double horizontalScale = 100;  // percent; below 100 when the widest line is narrowed
    std::size_t charsPerLine = 0;  // at that scale
    std::size_t linesPerPage = 0;
    double firstBaseline = 0;  // from the bottom of the page
    double left = 0;
};

inline constexpr double kCharWidthEm = 0.6;
inline constexpr double kMinHorizontalScale = 50;

// Fits a text whose longest line has `longestLine` characters on the paper: lines that do not
// fit are narrowed down to half width, and only longer ones are then wrapped. Nothing when the
// margins leave no room for a single line.
std::optional<Layout> ComputeLayout(const PageSetup& setup, std::size_t longestLine);

// The pages a text needs at least, counted without splitting it: one page per form feed (less
// one, for a blank first or last page that is dropped), and what its lines fill at
// `linesPerPage` a page. Blank lines count too, so a text padded with more blank lines than
// the page limit holds is refused even where a blank first page would have been dropped.
std::int64_t MinimumPageCount(std::string_view ansi, std::size_t linesPerPage);

// Wraps lines longer than the layout allows and continues overfull pages on new pages.
std::vector<PageLines> Paginate(const std::vector<PageLines>& pages, const Layout& layout);

}  // namespace lmv::converter
