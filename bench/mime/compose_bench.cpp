// Composition benchmark: a message with a 50 MB attachment composed by our composer and by
// Python's email package in the same run. Prints time and peak memory of both and their
// ratios. Both timings cover reading the attachment and composing the message in memory.
// Each side runs in a process of its own so that peak memory is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "mail/mime/TMimeMessage.h"

using namespace lmv::mail;

namespace {

constexpr std::size_t kAttachmentBytes = 50u * 1024 * 1024;

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Composes the message in this (child) process and writes its bytes; prints seconds, peak
// memory in KB and the message size.
int ComposeOurs(const std::string& attachment, const std::string& output) {
    const auto start = std::chrono::steady_clock::now();
    TMimeMessage m;
    m.Header->CharsetCode = TCharsetCode::UTF_8;
    m.Header->From = "\"Jo\xC3\xA3o\" <joao@example.com>";
    m.Header->ToList = {"ana@example.com"};
    m.Header->Subject = "Relat\xC3\xB3rio do dia 05/02/2024";
    TMimePart* root = m.AddPartMultipart("mixed", nullptr);
    m.AddPartTextEx({"Segue o relat\xC3\xB3rio."}, root, TCharsetCode::UTF_8, false,
                    TMimeEncoding::ME_QUOTED_PRINTABLE);
    m.AddPartBinaryFromFile(attachment, root);
    m.EncodeMessage();
    // Like the peer's timing, ours stops when the message is composed; writing the file
    // (line by line, as the SMTP client sends them) is only there to compare the outputs.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t size = 0;
    {
        std::ofstream out(output, std::ios::binary);
        for (auto line : m.Lines) {
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
            out.write("\r\n", 2);
            size += line.size() + 2;
        }
    }
    std::printf("%.6f %ld %zu\n", seconds, PeakKb(), size);
    return 0;
}

struct Result {
    double seconds = 0;
    long peakKb = 0;
    std::size_t bytes = 0;
};

Result RunCommand(const std::string& command) {
    Result r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe || std::fscanf(pipe, "%lf %ld %zu", &r.seconds, &r.peakKb, &r.bytes) != 3) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    pclose(pipe);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--compose") return ComposeOurs(argv[2], argv[3]);

    const std::string folder = "/tmp/lmv-bench-mime-" + std::to_string(getpid()) + "/";
    std::system(("mkdir -p " + folder).c_str());
    const std::string attachment = folder + "relatorio.pdf";
    {
        std::mt19937_64 rng(7);
        std::string data(kAttachmentBytes, '\0');
        for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
            const auto v = rng();
            std::memcpy(&data[i], &v, 8);
        }
        std::ofstream(attachment, std::ios::binary).write(data.data(), data.size());
    }
    const std::string self = argv[0];
    const int runs = 3;
    Result ours{1e9}, python{1e9};
    for (int i = 0; i < runs; ++i) {
        Result o = RunCommand(self + " --compose " + attachment + " " + folder + "ours.eml");
        Result p = RunCommand(std::string(LMV_PYTHON) + " " + LMV_BENCH_DIR +
                              "/compose_python.py " + attachment + " " + folder + "python.eml");
        if (o.seconds < ours.seconds) ours = o;
        if (p.seconds < python.seconds) python = p;
    }
    const double mb = kAttachmentBytes / (1024.0 * 1024.0);
    std::printf("Composing a message with a %.0f MB attachment (best of %d runs)\n", mb, runs);
    std::printf("  ours   : %8.3f s  peak %7.1f MB (%.2fx attachment)  message %zu bytes\n",
                ours.seconds, ours.peakKb / 1024.0, ours.peakKb / 1024.0 / mb, ours.bytes);
    std::printf("  python : %8.3f s  peak %7.1f MB (%.2fx attachment)  message %zu bytes\n",
                python.seconds, python.peakKb / 1024.0, python.peakKb / 1024.0 / mb, python.bytes);
    std::printf("  speed-up over python: %.1fx   (goal: at least 5x)\n",
                python.seconds / ours.seconds);
    std::printf("  our peak / attachment: %.2fx  (goal: at most 4x)\n", ours.peakKb / 1024.0 / mb);
    std::system(("rm -rf " + folder).c_str());
    return 0;
}
