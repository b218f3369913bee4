// Quoting of outside programs' parameters.
#include "jobs/ShellParameters.h"

namespace lmv::jobs {

namespace {

// Escapes quotes (and the backslashes before them); backslashes at the end are left to the
// caller, which decides what stands before the closing quote.
std::string EscapeInner(std::string_view s) {
    std::string out;
    std::size_t backslashes = 0;
    for (char c : s) {
        if (c == '\\') {
            ++backslashes;
            out += c;
            continue;
        }
        if (c == '"') {
            out.append(backslashes + 1, '\\');
        }
        backslashes = 0;
        out += c;
    }
    return out;
}

std::size_t TrailingBackslashes(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && s[s.size() - 1 - n] == '\\') ++n;
    return n;
}

}  // namespace

std::string QuoteParameter(std::string_view argument) {
    std::string out = "\"" + EscapeInner(argument);
    out.append(TrailingBackslashes(argument), '\\');  // doubled: they must not escape the quote
    return out + "\"";
}

std::string QuoteFolderParameter(std::string_view folderWithBackslash) {
    std::string_view folder = folderWithBackslash;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.remove_suffix(1);
    return "\"" + EscapeInner(folder) + "\\\"";
}

}  // namespace lmv::jobs
