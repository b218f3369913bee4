// The cleaning of a print text before conversion: every page-end marker line keeps its place
// and gets a form feed; the filler after it (blank lines and the first line with visible
// text) is dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lmv::jobs {

// Marks the foot of every page of a print text, matched exactly anywhere in a line.
inline constexpr std::string_view kPageEndMarker = "( FINAL DA FL.NR.";

// The kept lines. After a marker line, lines are dropped up to and including the first one
// with a character above the blank; a marker met meanwhile is kept and starts over.
std::vector<std::string> CleanPrintText(const std::vector<std::string>& lines);

// The same rule on a whole text (lines split at CR LF, LF or CR), giving the text of the
// temporary file: each kept line followed by CR LF. The text is walked in place, without a
// copy per line, so a text of many short lines costs no more than its own size.
std::string CleanPrintTextCrLf(std::string_view text);

}  // namespace lmv::jobs
