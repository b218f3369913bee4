// A scripted loopback server for byte-exact dialogues: it accepts one connection on
// 127.0.0.1, plays a script of replies (pieces with pauses between them, so a reply can be
// split across packets), waits for the client's lines where the script says so, and records
// every byte the client sent. After the script it keeps reading until the client closes (or
// a few seconds pass), which is also how a server that "goes silent" is played.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.h"

namespace lmv::test {

class ScriptedSmtpServer {
public:
    ScriptedSmtpServer() { listen_ = ListenOnLoopback(4, port_); }
    ~ScriptedSmtpServer() {
        Join();
        PeerClose(listen_);
    }
    ScriptedSmtpServer(const ScriptedSmtpServer&) = delete;
    ScriptedSmtpServer& operator=(const ScriptedSmtpServer&) = delete;

    // Sends these bytes as they are.
    ScriptedSmtpServer& Say(std::string bytes) { return Add({Step::Say, std::move(bytes), 0}); }
    // Waits this long before the next step (lets the previous piece arrive on its own).
    ScriptedSmtpServer& Pause(int ms) { return Add({Step::Pause, {}, ms}); }
    // Waits for the client's next line (up to LF).
    ScriptedSmtpServer& Hear() { return Add({Step::Hear, "\n", 0}); }
    // Waits until the client's bytes, from where the last wait ended, contain `marker`.
    ScriptedSmtpServer& HearUntil(std::string marker) {
        return Add({Step::Hear, std::move(marker), 0});
    }
    // Closes the connection.
    ScriptedSmtpServer& Close() { return Add({Step::Close, {}, 0}); }

    // Starts serving the script on its own thread.
    void Start() {
        thread_ = std::thread([this] { Run(); });
    }
    // Waits for the script and the final read to end.
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    int Port() const { return port_; }
    std::string PortText() const { return std::to_string(port_); }
    // Every byte the client sent so far.
    std::string Received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // True when the client closed its side (end of stream) rather than resetting it.
    bool ClientClosedCleanly() const {
        std::lock_guard lock(mutex_);
        return cleanClose_;
    }

    // How long the server waits for the client at each step and at the end.
    int patienceMs = 5000;

private:
    struct Step {
        enum Kind { Say, Pause, Hear, Close } kind;
        std::string text;
        int ms;
    };
    ScriptedSmtpServer& Add(Step s) {
        script_.push_back(std::move(s));
        return *this;
    }

    // Reads what is there (waiting up to `ms`); false at end of stream, error or time-out.
    bool ReadSome(PeerSocket fd, int ms) {
        if (!PeerReadable(fd, ms)) return false;
        char buf[65536];
        const long n = PeerRecv(fd, buf, sizeof buf);
        std::lock_guard lock(mutex_);
        if (n == 0) cleanClose_ = true;
        if (n <= 0) return false;
        received_.append(buf, std::size_t(n));
        return true;
    }

    void Run() {
        if (!PeerReadable(listen_, patienceMs)) return;
        PeerSocket fd = AcceptNoDelay(listen_);
        if (fd == kNoPeer) return;
        std::size_t consumed = 0;
        bool open = true;
        for (const auto& step : script_) {
            if (!open) break;
            switch (step.kind) {
                case Step::Say:
                    if (PeerSend(fd, step.text.data(), step.text.size()) < 0) open = false;
                    break;
                case Step::Pause:
                    std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                    break;
                case Step::Hear:
                    while (true) {
                        std::size_t at;
                        {
                            std::lock_guard lock(mutex_);
                            at = received_.find(step.text, consumed);
                        }
                        if (at != std::string::npos) {
                            consumed = at + step.text.size();
                            break;
                        }
                        if (!ReadSome(fd, patienceMs)) {
                            open = false;
                            break;
                        }
                    }
                    break;
                case Step::Close:
                    PeerClose(fd);
                    open = false;
                    fd = kNoPeer;
                    break;
            }
        }
        if (fd != kNoPeer) {
            while (ReadSome(fd, patienceMs)) {
            }
            PeerClose(fd);
        }
    }

    PeerSocket listen_ = kNoPeer;
    int port_ = 0;
    std::vector<Step> script_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string received_;
    bool cleanClose_ = false;
};

}  // namespace lmv::test
