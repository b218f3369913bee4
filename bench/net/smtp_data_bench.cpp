// Message data through MailData: one message with a 50 MB body sent to a loopback sink, time
// and peak memory beside Python's smtplib sending the same lines to the same sink in the same
// run, and beside the loopback limit (the same bytes written in 64 KiB pieces by plain send).
// Each sender runs in a child process of its own, so its peak memory is its own; the "lines
// only" rows give the memory the input lines alone take in each language.
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Loopback.h"
#include "mail/net/smtpclient.h"

// Declared here so that `posix_spawn` can pass this process's environment to the Python child.
extern char** environ;

namespace {

constexpr std::size_t kBodyBytes = 50u * 1024 * 1024;
constexpr int kLineLength = 76;
// 52,428,800 / 78 gives 672,164 lines of 76 characters plus CR LF, about 52.4 MB on the wire.
constexpr int kLines = int(kBodyBytes / (kLineLength + 2));
constexpr int kRuns = 3;

// Its 64 characters make every line a run of the alphabet starting at a shifted position.
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The same lines as smtplib_peer.py: every hundredth starts with a full stop.
std::vector<std::string> MakeLines() {
    const std::string cycle = kAlphabet + kAlphabet + kAlphabet;
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        std::string s = cycle.substr(std::size_t(i % 64), kLineLength);
        if (i % 100 == 0) s[0] = '.';
        lines.push_back(std::move(s));
    }
    return lines;
}

// A minimal SMTP sink: answers every command, swallows the data up to the final dot.
[[noreturn]] void RunSink(int listener) {
    // A 1 MiB receive buffer lets the sink take large pieces per `recv`.
    std::vector<char> buf(1 << 20);
    while (true) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        auto say = [&](const char* s) { send(fd, s, strlen(s), MSG_NOSIGNAL); };
        say("220 sink ESMTP\r\n");
        std::string pending;
        bool inData = false;
        // `tail` holds the last four data bytes already seen, so that a terminator split across
        // two `recv` pieces is still found.
        char tail[5] = {};  // the last bytes seen in data mode
        while (true) {
            ssize_t n = recv(fd, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            if (inData) {
                // Looks for CR LF "." CR LF across piece boundaries without copying the data.
                std::string edge(tail, 4);
                // The edge joins the old tail with up to four new bytes. For example, a tail of
                // "X\r\n." followed by a piece starting "\r\n" forms "\r\n.\r\n"; a terminator
                // lying wholly inside the piece is found by `memmem` instead.
                edge.append(buf.data(), std::size_t(std::min<ssize_t>(n, 4)));
                bool end = edge.find("\r\n.\r\n") != std::string::npos ||
                           (n >= 5 && memmem(buf.data(), std::size_t(n), "\r\n.\r\n", 5));
                // With fewer than four new bytes, the old tail and the new bytes are joined and
                // only the last four are kept.
                if (n >= 4)
                    memcpy(tail, buf.data() + n - 4, 4);
                else {
                    std::string t = std::string(tail, 4) + std::string(buf.data(), std::size_t(n));
                    memcpy(tail, t.data() + t.size() - 4, 4);
                }
                if (end) {
                    inData = false;
                    say("250 2.0.0 queued\r\n");
                }
                continue;
            }
            pending.append(buf.data(), std::size_t(n));
            std::size_t eol;
            // Each complete CR LF line is handled as a command; a partial line waits in `pending`
            // for more bytes. Parsing stops as soon as DATA switches to data mode.
            while (!inData && (eol = pending.find("\r\n")) != std::string::npos) {
                std::string cmd = pending.substr(0, eol);
                pending.erase(0, eol + 2);
                // Commands are upper-cased so that lower-case verbs such as "ehlo" match.
                for (auto& c : cmd) c = char(toupper(static_cast<unsigned char>(c)));
                if (cmd.rfind("EHLO", 0) == 0)
                    say("250-sink\r\n250 SIZE\r\n");
                else if (cmd == "DATA") {
                    say("354 go ahead\r\n");
                    inData = true;
                    // The tail is primed as if the DATA line's CR LF had just been seen, so a body
                    // that is only ".\r\n" already forms the terminator.
                    memcpy(tail, "\0\0\r\n", 4);
                } else if (cmd == "QUIT") {
                    say("221 bye\r\n");
                } else {
                    say("250 ok\r\n");
                }
            }
        }
        close(fd);
    }
}

// `seconds` stays -1 when the sender failed or gave no result.
struct Figures {
    double seconds = -1;
    long peakKiB = 0;
};

// Runs `work` in a child; it writes its seconds to the pipe. Peak memory from wait4.
Figures InChild(const std::function<double()>& work) {
    int p[2];
    if (pipe(p) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        double s = work();
        auto text = std::to_string(s);
        // A failed write exits with 2, so the parent sees a failure instead of a time.
        if (write(p[1], text.data(), text.size()) < 0) _exit(2);
        _exit(0);
    }
    close(p[1]);
    char buf[64] = {};
    ssize_t n = read(p[0], buf, sizeof buf - 1);
    close(p[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Figures f;
    // A time is kept only on a clean exit with text read; a -1 returned by `work` is passed
    // through as -1.
    if (n > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) f.seconds = atof(buf);
    f.peakKiB = usage.ru_maxrss;
    return f;
}

Figures Python(int port) {
    int p[2];
    if (pipe(p) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The script's standard output becomes the pipe's write end, and the child closes its copy of
    // the read end.
    posix_spawn_file_actions_adddup2(&actions, p[1], 1);
    posix_spawn_file_actions_addclose(&actions, p[0]);
    std::string portText = std::to_string(port), lines = std::to_string(kLines);
    std::string python = LMV_PYTHON, script = LMV_SMTPLIB_PEER;
    char* argv[] = {python.data(), script.data(), portText.data(), lines.data(), nullptr};
    pid_t pid = -1;
    // `posix_spawn` does no PATH search, so `LMV_PYTHON` must name the interpreter by path.
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so the read loop ends at EOF when the script exits.
    close(p[1]);
    if (rc != 0) {
        close(p[0]);
        return {};
    }
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(p[0], buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
    close(p[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Figures f;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) f.seconds = atof(out.c_str());
    f.peakKiB = usage.ru_maxrss;
    return f;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The lines are built before `Login`, so their memory counts in this child's peak. Timing starts
// after the login, so it covers MAIL, RCPT and the data only.
double SendWithMailData(int port) {
    const auto lines = MakeLines();
    lmv::mail::TSmtpClient client;
    client.TargetPort = std::to_string(port);
    client.SystemName = "bench";
    if (!client.Login()) return -1;
    auto start = std::chrono::steady_clock::now();
    // The `&&` chain sends no data if MAIL FROM or RCPT TO fails.
    bool ok = client.MailFrom("from@bench.test", 0) && client.MailTo("to@bench.test") &&
              client.MailData(lines);
    double s = Seconds(start);
    client.Logout();
    return ok ? s : -1;
}

// This gives a lower bound for comparison. The body is joined beforehand, outside the timing, with
// each leading full stop doubled, then sent in 64 KiB pieces on the client's own socket, with DATA
// and the final dot written by hand.
double SendRaw(int port) {
    const auto lines = MakeLines();
    std::string data;
    for (const auto& l : lines) {
        if (l[0] == '.') data += '.';
        data += l;
        data += "\r\n";
    }
    lmv::mail::TSmtpClient client;
    client.TargetPort = std::to_string(port);
    client.SystemName = "bench";
    if (!client.Login()) return -1;
    auto start = std::chrono::steady_clock::now();
    bool ok = client.MailFrom("from@bench.test", 0) && client.MailTo("to@bench.test");
    client.Sock.SendString("DATA\r\n");
    ok = ok && client.ReadReply() == 354;
    for (std::size_t pos = 0; pos < data.size(); pos += 65536) {
        auto n = std::min<std::size_t>(65536, data.size() - pos);
        // A short `send` counts as failure and returns at once without logging out.
        if (send(client.Sock.Socket(), data.data() + pos, n, MSG_NOSIGNAL) != ssize_t(n)) return -1;
    }
    client.Sock.SendString(".\r\n");
    ok = ok && client.ReadReply() == 250;
    double s = Seconds(start);
    client.Logout();
    return ok ? s : -1;
}

}  // namespace

int main() {
    int port = 0;
    // The listener is created before the fork, so the sink child inherits it; the parent closes
    // its own copy.
    const int listener = lmv::test::ListenOnLoopback(8, port);
    pid_t sink = fork();
    if (sink == 0) RunSink(listener);
    close(listener);

    std::printf("Message data: %d lines of %d characters (%.1f MB), %d runs each, best shown\n",
                kLines, kLineLength, double(kLines) * (kLineLength + 2) / 1e6, kRuns);
    Figures ours, python, raw;
    // The best time is the fastest successful run, but the peak kept is the largest over all runs,
    // failed ones included.
    auto best = [](Figures& b, Figures f) {
        if (f.seconds >= 0 && (b.seconds < 0 || f.seconds < b.seconds)) b.seconds = f.seconds;
        b.peakKiB = std::max(b.peakKiB, f.peakKiB);
    };
    for (int i = 0; i < kRuns; ++i) {
        best(ours, InChild([&] { return SendWithMailData(port); }));
        best(python, Python(port));
        best(raw, InChild([&] { return SendRaw(port); }));
    }
    // This baseline builds the lines and nothing else. The volatile store keeps the build from
    // being dropped, and returning 0.0 makes the run count as successful.
    Figures oursLines = InChild([] {
        volatile std::size_t count = MakeLines().size();
        return count > 0 ? 0.0 : -1.0;
    });
    // The script is started with port 0 to obtain the baseline row for smtplib's lines.
    Figures pythonLines = Python(0);
    // The sink loops forever, so it has to be stopped by a signal and then reaped.
    kill(sink, SIGTERM);
    waitpid(sink, nullptr, 0);

    const double mb = double(kLines) * (kLineLength + 2) / 1e6;
    // Throughput is 52.4 MB divided by the time, e.g. 0.5 s gives about 105 MB/s.
    auto row = [&](const char* name, const Figures& f, const Figures* base) {
        if (f.seconds < 0) {
            std::printf("  %-34s FAILED\n", name);
            return;
        }
        std::printf("  %-34s %8.3f s %8.0f MB/s   peak %7.1f MB", name, f.seconds, mb / f.seconds,
                    f.peakKiB / 1024.0);
        if (base) std::printf("  (lines alone %.1f MB)", base->peakKiB / 1024.0);
        std::printf("\n");
    };
    row("MailData (1500-character batches)", ours, &oursLines);
    row("Python smtplib sendmail", python, &pythonLines);
    row("loopback limit (64 KiB sends)", raw, nullptr);
    // The percentage is raw time over MailData time; for example, 0.20 s against 0.25 s prints
    // 80%.
    if (ours.seconds > 0 && python.seconds > 0 && raw.seconds > 0)
        std::printf("  MailData is %.2fx the speed of smtplib and %.0f%% of the loopback limit\n",
                    python.seconds / ours.seconds, 100.0 * raw.seconds / ours.seconds);
    // Only MailData and smtplib decide the exit code; a failed loopback-limit run is merely
    // printed as FAILED.
    return ours.seconds > 0 && python.seconds > 0 ? 0 : 1;
}
