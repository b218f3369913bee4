// Time and peak memory of the print-text cleaning (GerarArquivoTMP) and of the converter
// program on a 1,000-page report, each beside a peer measured in the same run:
//   cleaning  vs  reading and writing the same text unchanged through the same text layer
//   converter vs  poppler's pdftotext reading the PDF back
// Every measured step runs in a child process, so its peak memory is its own.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "monitor/MonitorView.h"
#include "monitor/TFrmPrincipal.h"
#include "platform/paths.h"
#include "platform/textfile.h"

namespace {

namespace fs = std::filesystem;

struct Figures {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

Figures Measure(const std::function<int()>& work) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) _exit(work());
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Figures f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.peakKiB = usage.ru_maxrss;
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

// Programs are started without a fork of this process, whose pages would count towards the
// program's peak.
Figures MeasureProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Figures f;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return f;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.peakKiB = usage.ru_maxrss;
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

// A page-formatted report in Windows-1252: a header, 56 detail lines of 132 columns, the
// page-end marker and the filler the cleaning removes.
std::string Report(int pages) {
    std::string text;
    char line[256];
    for (int p = 1; p <= pages; ++p) {
        std::snprintf(line, sizeof line, "%-110sP\xC1GINA %6d\r\n",
                      "EMPRESA EXEMPLO LTDA - RELAT\xD3RIO DE NOTAS EMITIDAS", p);
        text += line;
        text += std::string(132, '-') + "\r\n";
        for (int k = 0; k < 56; ++k) {
            std::snprintf(line, sizeof line,
                          "%06d  Jos\xE9 da Concei\xE7\xE3o & Cia %-40s %12d,%02d  \x80 %40s\r\n",
                          p * 100 + k, "Rua das Ac\xE1\x63ias, 123", p * 37 + k, k, "ok");
            text += line;
        }
        std::snprintf(line, sizeof line, "%60s( FINAL DA FL.NR. %d )\r\n", "", p);
        text += line;
        text += "\r\n   \r\n";
    }
    return text;
}

}  // namespace

int main() {
    using namespace lmv;
    const fs::path dir = fs::temp_directory_path() / ("lmv-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string report = (dir / "REL.TXT").string();
    platform::WriteFileBytes(report, Report(1000));
    const std::string temp = (dir / "REL.tmp").string();
    const std::string pdf = (dir / "REL.PDF").string();
    std::printf("1,000-page report: %.1f MiB, %s\n\n", double(fs::file_size(report)) / 1048576,
                report.c_str());
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    std::printf("(the in-process steps run in a fork of this process, %ld KiB when forked)\n\n",
                self.ru_maxrss);
    std::printf("%-34s %-28s   %-24s %-28s\n", "measured", "time / peak memory", "peer",
                "time / peak memory");

    Figures copy = Measure([&] {
        platform::WriteAnsiTextFile((dir / "copy.txt").string(),
                                    platform::JoinLines(platform::ReadTextLines(report)));
        return 0;
    });
    Figures clean = Measure([&] {
        NullMonitorView view;
        TFrmPrincipal form(view);
        return form.GerarArquivoTMP(report) ? 0 : 1;
    });
    std::printf("%-34s %8.3f s %9ld KiB   %-24s %8.3f s %9ld KiB   time x%.2f  memory x%.2f\n",
                "cleaning (GerarArquivoTMP)", clean.seconds, clean.peakKiB, "unchanged copy",
                copy.seconds, copy.peakKiB, clean.seconds / copy.seconds,
                double(clean.peakKiB) / double(copy.peakKiB));

    // A print text of nothing but line breaks: what the cleaning costs per byte of text.
    const std::string empty = (dir / "EMPTY.TXT").string();
    constexpr std::size_t kEmptySize = 16 << 20;
    platform::WriteFileBytes(empty, std::string(kEmptySize, '\n'));
    Figures idle = Measure([] { return 0; });
    Figures emptyClean = Measure([&] {
        NullMonitorView view;
        TFrmPrincipal form(view);
        return form.GerarArquivoTMP(empty) ? 0 : 1;
    });
    std::printf(
        "%-34s %8.3f s %9ld KiB   %-24s %8.3f s %9ld KiB   %.1f bytes of memory per "
        "byte of text\n",
        "cleaning 16 MiB of empty lines", emptyClean.seconds, emptyClean.peakKiB, "idle fork",
        idle.seconds, idle.peakKiB,
        double(emptyClean.peakKiB - idle.peakKiB) * 1024 / double(kEmptySize));

    Figures convert = MeasureProgram({LMV_BIN_DIR "/TXT2PDF.exe", temp, pdf, "-epp", "-epc",
                                      "-pfs9", "-pps7", "-prm20", "-ptm20", "-pbm20", "-plm100"});
    Figures readBack = MeasureProgram({"pdftotext", pdf, (dir / "back.txt").string()});
    std::printf("%-34s %8.3f s %9ld KiB   %-24s %8.3f s %9ld KiB   time x%.2f  memory x%.2f\n",
                "converter (TXT2PDF.exe)", convert.seconds, convert.peakKiB, "pdftotext read-back",
                readBack.seconds, readBack.peakKiB, convert.seconds / readBack.seconds,
                double(convert.peakKiB) / double(readBack.peakKiB));
    std::printf(
        "\nPDF: %.1f MiB; steps %s\n", fs::exists(pdf) ? double(fs::file_size(pdf)) / 1048576 : 0.0,
        copy.ok && clean.ok && emptyClean.ok && convert.ok && readBack.ok ? "all succeeded"
                                                                          : "NOT ALL SUCCEEDED");
    fs::remove_all(dir);
    return copy.ok && clean.ok && emptyClean.ok && convert.ok && readBack.ok ? 0 : 1;
}
