// Outside programs are started the way the Windows shell's "open" does: the parameter string is
// split by the Windows command-line rules, the program runs detached and is never waited for.
// The start itself is in shellopen.cpp (shellopen_win.cpp on Windows).
#include "platform/process.h"

#include <atomic>

#include "platform/shellopen.h"

namespace lmv::platform {
namespace {

std::atomic<ShellOpenHook> shellOpenHook{nullptr};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view s) {
    std::vector<std::string> args;
    std::size_t k = 0;
    while (true) {
        while (k < s.size() && IsBlank(s[k])) ++k;
        if (k >= s.size()) break;
        std::string arg;
        bool quoted = false;
        while (k < s.size() && (quoted || !IsBlank(s[k]))) {
            if (s[k] == '\\') {
                std::size_t n = 0;
                while (k < s.size() && s[k] == '\\') ++k, ++n;
                if (k < s.size() && s[k] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++k;
                    }
                } else {
                    arg.append(n, '\\');
                }
            } else if (s[k] == '"') {
                if (quoted && k + 1 < s.size() && s[k + 1] == '"') {
                    arg += '"';  // "" inside a quoted run is a literal quote
                    k += 2;
                } else {
                    quoted = !quoted;
                    ++k;
                }
            } else {
                arg += s[k++];
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

bool ShellOpen(const std::string& program, std::string_view params) {
    if (auto hook = shellOpenHook.load()) return hook(program, params);
    return StartDetached(program, params);
}

void SetShellOpenHook(ShellOpenHook hook) {
    shellOpenHook.store(hook);
}

}  // namespace lmv::platform
