// Benchmark of the e-mail stage: 1,000 and then 2,000 option files (each with a body file and
// a 2 KB attachment) sent by EnviarEmails to a loopback SMTP server, with the stage's fixed
// pauses replaced through the clock seam. Beside it, Python's smtplib sends the same number
// of comparable messages to the same server. Prints messages per second and how the cost
// grows from 1,000 to 2,000 files (linear growth means a ratio near 2; at most 2.2).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "SmtpResponder.h"
#include "TempFolder.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/clock.h"
#include "platform/paths.h"

namespace {

using namespace lmv;

class NoPauseClock : public platform::SystemClock {
public:
    void Sleep(unsigned) override {}
};

double RunStage(int count, test::SmtpResponder& server) {
    test::TempFolder app;
    platform::SetApplicationFolder(app.Folder());
    const std::string attachment = [] {
        std::string s;
        for (int k = 0; k < 2048; ++k) s += char((k * 7) & 0xFF);
        return s;
    }();
    app.Write("corpo.txt", "Ol\xe1,\r\nsegue a nota fiscal.\r\n");
    for (int k = 0; k < count; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "ENV%05d", k);
        app.Write(std::string("anexos/") + name + ".pdf", attachment);
        app.Write(std::string("EDI/") + name + ".smt",
                  "-h127.0.0.1\r\n-p" + server.PortText() +
                      "\r\n-luvelos\r\n-lps3cret\r\n-fvelos@loja.test\r\n-tana@cliente.test\r\n"
                      "-sNota fiscal " +
                      std::to_string(k) +
                      " de mar\xe7o\r\n-icorpo.txt\r\n"
                      "-aanexos\\" +
                      name + ".pdf\r\n");
    }
    NullMonitorView view;
    TFrmPrincipal form(view);
    const long before = server.Accepted();
    const auto start = std::chrono::steady_clock::now();
    form.EnviarEmails();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (form.it_iQtdeEmailEnviado != count || server.Accepted() - before != count)
        std::cerr << "warning: " << form.it_iQtdeEmailEnviado << " of " << count << " sent\n";
    platform::SetApplicationFolder("");
    return seconds;
}

double RunPeer(int count, test::SmtpResponder& server) {
    const std::string cmd = std::string(LMV_PYTHON) + " " + LMV_BENCH_DIR + "/smtplib_peer.py " +
                            server.PortText() + " " + std::to_string(count);
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[64] = {};
    const bool ok = std::fgets(buf, sizeof buf, p) != nullptr;
    pclose(p);
    return ok ? std::stod(buf) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    // An optional first argument scales the runs down for a quick look (default 1,000).
    const int base = argc > 1 ? std::stoi(argv[1]) : 1000;
    NoPauseClock clock;
    platform::SetClock(&clock);
    test::SmtpResponder server({.record = false});

    std::printf("%-28s %8s %10s %12s\n", "run", "files", "seconds", "messages/s");
    double ours[2] = {}, peer[2] = {};
    const int counts[2] = {base, 2 * base};
    for (int k = 0; k < 2; ++k) {
        ours[k] = RunStage(counts[k], server);
        peer[k] = RunPeer(counts[k], server);
        std::printf("%-28s %8d %10.3f %12.1f\n", "EnviarEmails (this system)", counts[k], ours[k],
                    counts[k] / ours[k]);
        std::printf("%-28s %8d %10.3f %12.1f\n", "Python smtplib (peer)", counts[k], peer[k],
                    counts[k] / peer[k]);
    }
    const double growth = ours[1] / ours[0];
    std::printf("\ncost growth 2,000 / 1,000 files: %.2f (linear if at most 2.2: %s)\n", growth,
                growth <= 2.2 ? "yes" : "NO");
    std::printf("peer growth 2,000 / 1,000:       %.2f\n", peer[1] / peer[0]);
    std::printf("speed against the peer:          %.2fx (1,000), %.2fx (2,000)\n",
                peer[0] / ours[0], peer[1] / ours[1]);
    platform::SetClock(nullptr);
    return growth <= 2.2 ? 0 : 1;
}
