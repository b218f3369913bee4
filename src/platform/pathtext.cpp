// Path text that every build shares: separators, folder and name parts, wildcards.
#include <algorithm>

#include "platform/asciitext.h"
#include "platform/paths.h"

namespace lmv::platform {

std::string ToSlashes(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// ASCII letters match without regard to case and '?' takes any one character. On a mismatch the
// last '*' takes one more character and matching resumes after it. For "a*c" against "abbc", the
// '*' first takes nothing; 'b' fails twice, so starN moves to 2 and then 3, until 'c' meets 'c'.
bool WildcardMatch(std::string_view pattern, std::string_view name) {
    // Iterative match with one backtrack point per '*'.
    std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++, starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1, n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Trailing stars match an empty rest, so "*" matches an empty name.
    return p == pattern.size();
}

// The separator is kept, so "C:\a\b.txt" gives "C:\a\"; a path with no separator gives an empty
// string.
std::string ExtractFilePath(std::string_view path) {
    std::size_t k = path.find_last_of("\\/");
    return k == std::string_view::npos ? std::string() : std::string(path.substr(0, k + 1));
}

// A path ending in a separator gives an empty name.
std::string ExtractFileName(std::string_view path) {
    std::size_t k = path.find_last_of("\\/");
    return std::string(k == std::string_view::npos ? path : path.substr(k + 1));
}

}  // namespace lmv::platform
