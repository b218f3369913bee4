// A rule-driven SMTP server on loopback for the mail component's tests and benchmark: it
// accepts any number of connections (one thread each), answers every command by its rules,
// and records the commands of each session and every message it accepted. Unlike a scripted
// dialogue, it keeps answering across the component's reconnecting retries.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Loopback.h"

namespace lmv::test {

// How the responder answers.
struct SmtpRules {
    bool offerAuth = true;                    // EHLO lists "AUTH PLAIN LOGIN"
    bool acceptLogin = true;                  // AUTH answers 235, else 535
    std::set<std::string> refusedRecipients;  // RCPT TO these gets 550
    std::string dataReply = "250 2.0.0 Ok: queued";
    std::string quitReply = "221 2.0.0 Bye";
    // With this off, Sessions keeps one empty list per connection and Messages stays empty, but
    // Accepted still counts.
    bool record = true;  // keep commands and messages (off for the benchmark)
};

// One acceptor thread polls the listening socket and starts a session thread per connection. All
// of them share log_ and messages_ under mutex_, and they stop through stop_, which each loop
// checks at least every 50 ms.
class SmtpResponder {
public:
    using Rules = SmtpRules;

    // Listening and accepting start here, so PortText is usable at once; if ListenOnLoopback
    // throws, no thread has been started yet.
    explicit SmtpResponder(Rules rules = {}) : rules_(std::move(rules)) {
        listen_ = ListenOnLoopback(64, port_);
        acceptor_ = std::thread([this] { Accept(); });
    }
    // stop_ goes first so that Accept and every ReadLine return within one 50 ms poll. The
    // acceptor is joined before the sessions because it is the only thread that appends to
    // sessions_.
    ~SmtpResponder() {
        stop_ = true;
        acceptor_.join();
        for (auto& t : sessions_) t.join();
        PeerClose(listen_);
    }
    SmtpResponder(const SmtpResponder&) = delete;
    SmtpResponder& operator=(const SmtpResponder&) = delete;

    std::string PortText() const { return std::to_string(port_); }

    // Commands of every session so far, in order (AUTH lines as sent).
    std::vector<std::vector<std::string>> Sessions() const {
        // A copy, taken under the lock, so callers can look while sessions still run.
        std::lock_guard lock(mutex_);
        return log_;
    }
    // All commands of all sessions that start with `prefix`.
    int Count(const std::string& prefix) const {
        // The prefix is matched against the lines exactly as recorded, case included: "RCPT"
        // counts "RCPT TO:<a@b>" but not "rcpt to:<a@b>". With record off the result is 0.
        int n = 0;
        for (const auto& s : Sessions())
            for (const auto& c : s)
                if (c.rfind(prefix, 0) == 0) ++n;
        return n;
    }
    std::vector<std::string> Messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    long Accepted() const { return accepted_; }

private:
    // The log slot is reserved before the thread starts, so each session writes to a fixed index
    // in connection order. A failed accept only goes round the loop again.
    void Accept() {
        while (!stop_) {
            if (!PeerReadable(listen_, 50)) continue;
            PeerSocket fd = AcceptNoDelay(listen_);
            if (fd == kNoPeer) continue;
            std::size_t index;
            {
                std::lock_guard lock(mutex_);
                index = log_.size();
                log_.emplace_back();
            }
            sessions_.emplace_back([this, fd, index] { Serve(fd, index); });
        }
    }

    // The next line from the client (without CR LF); false when it closed or we stop.
    bool ReadLine(PeerSocket fd, std::string& buffer, std::string& line) {
        // Only CR LF ends a line, so a bare LF stays inside it. Bytes after the end stay in
        // buffer: "NOOP\r\nQUIT\r\n" yields "NOOP" and then "QUIT" without a second read.
        while (true) {
            auto at = buffer.find("\r\n");
            if (at != std::string::npos) {
                line = buffer.substr(0, at);
                buffer.erase(0, at + 2);
                return true;
            }
            const bool readable = PeerReadable(fd, 50);
            // Shutdown is checked after the poll, so it wins even when data is waiting.
            if (stop_) return false;
            if (!readable) continue;
            char chunk[65536];
            const long n = PeerRecv(fd, chunk, sizeof chunk);
            // 0 (the client closed) and -1 (failure) both end the session.
            if (n <= 0) return false;
            buffer.append(chunk, std::size_t(n));
        }
    }

    // A single send whose result is not checked.
    static void Say(PeerSocket fd, const std::string& text) {
        std::string wire = text + "\r\n";
        PeerSend(fd, wire.data(), wire.size());
    }

    static std::string Upper(std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        return s;
    }

    // Each line read here is logged before it is answered. The two AUTH LOGIN answers and the DATA
    // body are read inside their branches and are not logged.
    void Serve(PeerSocket fd, std::size_t index) {
        std::string buffer, line;
        Say(fd, "220 responder ESMTP");
        while (ReadLine(fd, buffer, line)) {
            if (rules_.record) {
                std::lock_guard lock(mutex_);
                log_[index].push_back(line);
            }
            // The command is the word before the first space, upper-cased: "ehlo x" gives "EHLO";
            // a line without a space is taken whole.
            const std::string cmd = Upper(line.substr(0, line.find(' ')));
            if (cmd == "EHLO") {
                Say(fd, "250-responder");
                if (rules_.offerAuth) Say(fd, "250-AUTH PLAIN LOGIN");
                Say(fd, "250 SIZE 0");
            } else if (cmd == "HELO" || cmd == "RSET" || cmd == "NOOP" || cmd == "MAIL") {
                Say(fd, "250 2.0.0 Ok");
            } else if (cmd == "AUTH") {
                // AUTH LOGIN gets two prompts and reads the two answers without checking them. Any
                // other AUTH, such as PLAIN with its data on the same line, gets the verdict at
                // once.
                if (Upper(line).rfind("AUTH LOGIN", 0) == 0) {
                    Say(fd, "334 VXNlcm5hbWU6");
                    if (!ReadLine(fd, buffer, line)) break;
                    Say(fd, "334 UGFzc3dvcmQ6");
                    if (!ReadLine(fd, buffer, line)) break;
                }
                Say(fd, rules_.acceptLogin ? "235 2.7.0 Authentication successful"
                                           : "535 5.7.8 Authentication credentials invalid");
            } else if (cmd == "RCPT") {
                // The recipient is taken between the first '<' and the last '>' and compared
                // exactly: "RCPT TO:<a@b>" gives "a@b". Without brackets it is the empty string.
                auto lt = line.find('<'), gt = line.rfind('>');
                std::string to =
                    lt != std::string::npos && gt > lt ? line.substr(lt + 1, gt - lt - 1) : "";
                Say(fd, rules_.refusedRecipients.count(to) ? "550 5.1.1 Mailbox unavailable"
                                                           : "250 2.1.5 Ok");
            } else if (cmd == "DATA") {
                Say(fd, "354 End data with <CR><LF>.<CR><LF>");
                std::string message;
                bool open = true;
                // Reads up to a lone "." and removes the stuffed dot from lines starting with
                // "..". The message is rejoined with CR LF and does not include the final dot.
                while ((open = ReadLine(fd, buffer, line)) && line != ".") {
                    if (rules_.record)
                        message += (line.rfind("..", 0) == 0 ? line.substr(1) : line) + "\r\n";
                }
                // A client that closes mid-message gets no reply, and nothing is counted.
                if (!open) break;
                // The message is counted and kept only when the reply is positive: with "554 no"
                // it is neither counted nor kept.
                if (rules_.dataReply.rfind("2", 0) == 0) {
                    ++accepted_;
                    if (rules_.record) {
                        std::lock_guard lock(mutex_);
                        messages_.push_back(std::move(message));
                    }
                }
                Say(fd, rules_.dataReply);
            } else if (cmd == "QUIT") {
                Say(fd, rules_.quitReply);
                break;
            } else {
                Say(fd, "502 5.5.2 Command not recognized");
            }
        }
        PeerClose(fd);
    }

    Rules rules_;
    PeerSocket listen_ = kNoPeer;
    int port_ = 0;
    // Atomic because every thread reads stop_ and several sessions may add to accepted_ at the
    // same time.
    std::atomic<bool> stop_{false};
    std::atomic<long> accepted_{0};
    std::thread acceptor_;
    std::vector<std::thread> sessions_;
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> log_;
    std::vector<std::string> messages_;
};

}  // namespace lmv::test
