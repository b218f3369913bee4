// Starts tests/peers/aiosmtpd_peer.py (a real SMTP server on loopback) for one test, waits
// until it listens, and exposes what it received: each accepted message as NNNN.eml with its
// envelope in NNNN.env, in a folder of its own. The server is stopped with the object.
// A missing Python, aiosmtpd or certificate makes the constructor throw: the test fails,
// it is never skipped. On Windows (under Wine) the Linux Python is started by its path and
// reports its port, and is told to stop, through files in its folder.
#pragma once

#ifdef _WIN32
#include "LinuxPeerProcess.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TempFolder.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace lmv::test {

struct AiosmtpdOptions {
    // With a user, AUTH is offered (PLAIN, LOGIN and CRAM-MD5 unless `mechanisms` narrows it,
    // e.g. "LOGIN" or "CRAM-MD5").
    std::string user;
    std::string password;
    std::string mechanisms;
    enum class Tls { None, StartTls, Implicit } tls = Tls::None;
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
    // The server answers DATA with 354 and then never reads from the client again.
    bool stallAtData = false;
};

class AiosmtpdPeer {
public:
    explicit AiosmtpdPeer(const AiosmtpdOptions& options = {}) {
        std::vector<std::string> args = {LMV_PYTHON,
                                         std::string(LMV_TEST_PEERS_DIR) + "/aiosmtpd_peer.py",
                                         "--folder", PeerPath(folder_.Path())};
        if (!options.user.empty()) {
            args.insert(args.end(), {"--user", options.user, "--password", options.password});
            if (!options.mechanisms.empty())
                args.insert(args.end(), {"--mechanisms", options.mechanisms});
        }
        if (options.stallAtData) args.push_back("--stall-at-data");
        if (options.tls != AiosmtpdOptions::Tls::None)
            args.insert(
                args.end(),
                {options.tls == AiosmtpdOptions::Tls::StartTls ? "--starttls" : "--implicit-tls",
                 PeerPath(options.certFile), PeerPath(options.keyFile)});
#ifdef _WIN32
        const std::string folder = PeerPath(folder_.Path());
        args.insert(args.end(), {"--port-file", folder + "/port", "--log", folder + "/peer.log",
                                 "--stop-file", folder + "/stop", "--max-seconds", "900"});
        StartLinuxProgram(args);
        started_ = true;
        std::string line;
        if (WaitForFile(folder_.Path() / "port", 15000)) line = folder_.Read("port");
#else
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("aiosmtpd peer: no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // The server's own log (sessions, tracebacks of refused handshakes) stays out of the
        // test output, in peer.log beside the messages.
        const std::string log = (folder_.Path() / "peer.log").string();
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            throw std::runtime_error("aiosmtpd peer: cannot start " + args[0]);
        }
        // First output line: "PORT <n>", once the server listens.
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (line.find('\n') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buf[256];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, std::size_t(n));
        }
        close(out[0]);
#endif
        if (line.rfind("PORT ", 0) != 0) {
            Stop();
            throw std::runtime_error(
                "aiosmtpd peer did not start (is python3-aiosmtpd installed?)\n" +
                folder_.Read("peer.log"));
        }
        port_ = std::stoi(line.substr(5));
    }
    ~AiosmtpdPeer() {
        Stop();
    }
    AiosmtpdPeer(const AiosmtpdPeer&) = delete;
    AiosmtpdPeer& operator=(const AiosmtpdPeer&) = delete;

    int Port() const {
        return port_;
    }
    std::string PortText() const {
        return std::to_string(port_);
    }
    const std::filesystem::path& Folder() const {
        return folder_.Path();
    }

    // The server's log so far.
    std::string Log() const {
        return folder_.Read("peer.log");
    }
    // The received messages (.eml files), in order of arrival.
    std::vector<std::filesystem::path> Messages() const {
        std::vector<std::filesystem::path> files;
        for (const auto& e : std::filesystem::directory_iterator(folder_.Path()))
            if (e.path().extension() == ".eml") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    // Waits up to `ms` until at least `count` messages are there; returns how many are.
    std::size_t WaitForMessages(std::size_t count, int ms = 5000) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (Messages().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Messages().size();
    }
    // The bytes of message `index` (0-based) and its envelope lines.
    std::string Message(std::size_t index) const {
        return ReadFile(Messages().at(index));
    }
    std::string Envelope(std::size_t index) const {
        auto p = Messages().at(index);
        p.replace_extension(".env");
        return ReadFile(p);
    }

    void Stop() {
#ifdef _WIN32
        if (started_) {
            folder_.Write("stop", "");
            WaitForFile(folder_.Path() / "stop.done", 5000);
            started_ = false;
        }
#else
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (waitpid(pid_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            pid_ = -1;
        }
#endif
    }

private:
    // A path as the Python peer sees it.
    static std::string PeerPath(const std::filesystem::path& p) {
#ifdef _WIN32
        return UnixPath(p);
#else
        return p.string();
#endif
    }
    static std::string ReadFile(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    TempFolder folder_;
#ifdef _WIN32
    bool started_ = false;
#else
    pid_t pid_ = -1;
#endif
    int port_ = 0;
};

}  // namespace lmv::test
