// Starting outside programs the way the Windows shell's "open" does: detached, never waited for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lmv::platform {

// Splits a parameter string by the Windows command-line rules: blanks separate arguments,
// double quotes group, 2n backslashes before a quote give n backslashes and an open/close,
// 2n+1 give n backslashes and a literal quote, other backslashes are literal, and "" inside
// a quoted run gives a literal quote.
std::vector<std::string> SplitCommandLine(std::string_view params);

// Starts `program` (a path, resolved case-insensitively) with the split `params`, detached:
// the call returns at once, the child is never waited for and never left as a zombie.
// Returns false when the program cannot be started.
bool ShellOpen(const std::string& program, std::string_view params);

// Replaces ShellOpen for tests (nullptr restores the real one).
using ShellOpenHook = bool (*)(const std::string& program, std::string_view params);
void SetShellOpenHook(ShellOpenHook hook);

}  // namespace lmv::platform
