// Child programs for the tests: run one to its end and keep its output, start one in the
// background and end it again, read a shell command's output. On Windows the same calls go
// through CreateProcessW; a Linux program (a shell command, a Python peer) is started by its
// path as Wine allows, and reports through files, since Wine does not wait for it.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "ProcessesWin.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lmv::test {

struct ProgramResult {
    int exitCode = -1;
    std::string out, err;
};

inline std::string ReadAll(int fd) {
    std::string s;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, std::size_t(n));
    return s;
}

inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::string& workingFolder = {}) {
    ProgramResult r;
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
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
    rewind(out);
    rewind(err);
    r.out = ReadAll(fileno(out));
    r.err = ReadAll(fileno(err));
    fclose(out);
    fclose(err);
    return r;
}

// Runs a shell command line and gives its standard output; `status`, when given, receives the
// wait status (-1 when the shell could not be started).
inline std::string ShellOutput(const std::string& command, int* status = nullptr) {
    std::string s;
    int rc = -1;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::size_t n = fread(buf, 1, sizeof buf, p)) s.append(buf, n);
        rc = pclose(p);
    }
    if (status) *status = rc;
    return s;
}

// Starts `args` (the program looked up on PATH) in the background with standard output on
// /dev/null. Each "NAME=value" of `extraEnv` replaces NAME in the inherited environment;
// `folder`, when given, is the working folder; `passFd`, when given, reaches the program as
// fd 3. Gives the process id, or -1.
inline pid_t Spawn(const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv = {}, const std::string& folder = {},
                   int passFd = -1) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const auto& x : extraEnv)
            replaced = replaced || entry.substr(0, x.find('=') + 1) == x.substr(0, x.find('=') + 1);
        if (!replaced) envStore.emplace_back(entry);
    }
    envStore.insert(envStore.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status when the process ends within the time (128 when a signal ended it), else -1.
inline int WaitExit(pid_t pid, std::chrono::milliseconds within) {
    if (pid <= 0) return -1;
    for (auto end = std::chrono::steady_clock::now() + within;
         std::chrono::steady_clock::now() < end;) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Ends a process started here: a polite request first, then for sure.
inline void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (WaitExit(pid, std::chrono::milliseconds(3000)) < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

}  // namespace lmv::test
#endif
