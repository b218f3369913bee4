// Outside programs are started the way the Windows shell's "open" does: the parameter string is
// split by the Windows command-line rules, the program runs detached and is never waited for.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/paths.h"

namespace lmv::platform {
namespace {

std::atomic<ShellOpenHook> shellOpenHook{nullptr};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool StartDetached(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int report[2];  // the grandchild writes errno here when exec fails; closes on success
    if (pipe2(report, O_CLOEXEC) != 0) return false;

    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return false;
    }
    if (child == 0) {
        // The intermediate child starts the program and ends at once, so the program is
        // adopted by init and never becomes our zombie.
        setsid();
        pid_t grandchild = fork();
        if (grandchild == 0) {
            signal(SIGPIPE, SIG_DFL);
            int devnull = open("/dev/null", O_RDONLY);
            if (devnull >= 0) dup2(devnull, STDIN_FILENO);
            execv(path.c_str(), argv.data());
            int err = errno;
            ssize_t ignored = write(report[1], &err, sizeof err);
            (void)ignored;
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int err = 0;
    ssize_t n;
    while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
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
    std::string path = ResolvePath(program);
    if (access(path.c_str(), X_OK) != 0) return false;
    return StartDetached(path, SplitCommandLine(params));
}

void SetShellOpenHook(ShellOpenHook hook) {
    shellOpenHook.store(hook);
}

}  // namespace lmv::platform
