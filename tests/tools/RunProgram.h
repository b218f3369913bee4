// Runs a program with arguments (no shell), waits for it and keeps its exit status and
// standard error.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace lmv::test {

// Result of one run: exitCode stays -1 when the spawn fails or the child ends by a signal, and out
// and err hold whatever the child wrote to its standard output and error.
struct ProgramResult {
    int exitCode = -1;
    std::string out, err;
};

// Reads from the current offset until end of file or a read error, so a caller must rewind first.
inline std::string ReadAll(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, std::size_t(n));
    return s;
}

inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workingFolder = {}) {
    ProgramResult r;
    // Output goes to temporary files that are read only after waitpid; a pipe left unread that
    // long could fill and stall the child.
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    // argv[0] is the program path, then each argument, then the null terminator that spawning
    // requires; the strings must stay alive until posix_spawn returns.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The child's duplicated descriptors share the file offset, which is left at the end of what
    // it wrote, so reading starts only after a rewind.
    rewind(out);
    rewind(err);
    r.out = ReadAll(fileno(out));
    r.err = ReadAll(fileno(err));
    fclose(out);
    fclose(err);
    return r;
}

// Runs a shell command line and gives its standard output.
inline std::string ShellOutput(const std::string& command) {
    std::string s;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = fread(buf, 1, sizeof buf, p)) s.append(buf, n);
        pclose(p);
    }
    return s;
}

}  // namespace lmv::test
