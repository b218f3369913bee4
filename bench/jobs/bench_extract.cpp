// Extraction of archives with many entries by the archiver program, beside unzip extracting
// the same archive in the same run: times for 10,000 and 100,000 entries, the growth from one
// to the other (linear work grows about tenfold) and the ratio to unzip.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Declared here so that `posix_spawnp` can hand the child this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs a program to its end; seconds taken, or a negative number when it failed.
double Run(const std::vector<std::string>& args) {
    // The `c_str` pointers stay valid only while `args` lives, and that spans the whole call; the
    // array must end with the null pointer pushed below.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output is opened on /dev/null for writing, so listings from either tool
    // do not mix into the printed table.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 0x1 /*O_WRONLY*/, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // If the spawn fails, this stays -1, which the exit check at the end does not read as a clean
    // exit, so the result is -1.
    int status = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    // The time runs from before the spawn to after the wait, so it includes process start-up as
    // well as the extraction.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A nonzero exit code or a death by signal both give -1.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// An archive of `count` small entries named as received invoices are.
bool MakeArchive(const fs::path& path, int count) {
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) return false;
    // Every entry's text is kept alive in this vector until `zip_close`, because
    // `zip_source_buffer` with a zero free flag reads the caller's buffer when the archive is
    // written. The vector is sized up front so that no reallocation moves the strings.
    std::vector<std::string> contents(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        char name[32];
        // Seven zero-padded digits keep the names unique and in order for up to 10,000,000
        // entries, e.g. entry 42 is NOTA0000042.XML.
        std::snprintf(name, sizeof name, "NOTA%07d.XML", k);
        contents[std::size_t(k)] = "<nota numero=\"" + std::to_string(k) + "\"/>\r\n";
        const std::string& c = contents[std::size_t(k)];
        zip_source_t* src = zip_source_buffer(za, c.data(), c.size(), 0);
        if (zip_file_add(za, name, src, 0) < 0) {
            zip_discard(za);
            return false;
        }
    }
    // The archive is only written here, so a failure to write any entry shows up as a false
    // result.
    return zip_close(za) == 0;
}

// Seconds taken by each tool for one archive size; a negative value means that tool failed.
struct Row {
    int entries;
    double archiver, unzip;
};

}  // namespace

int main() {
    // The process id in the folder name keeps runs that overlap from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("lmv-bench-zip-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<Row> rows;
    bool ok = true;
    // The two sizes differ tenfold, so linear work shows a growth near x10.
    for (int count : {10000, 100000}) {
        const fs::path archive = dir / ("n" + std::to_string(count) + ".zip");
        if (!MakeArchive(archive, count)) {
            std::printf("cannot make %s\n", archive.c_str());
            ok = false;
            break;
        }
        const fs::path ours = dir / ("RETORNO" + std::to_string(count));
        const fs::path peer = dir / ("unzip" + std::to_string(count));
        Row row{count, 0, 0};
        row.archiver =
            Run({LMV_BIN_DIR "/WinRAR.exe", "e", "-y", archive.string(), ours.string() + "/"});
        // `-j` drops folder names and `-o` overwrites without asking, so unzip writes the same
        // flat set of files as the archiver.
        row.unzip = Run({"unzip", "-q", "-o", "-j", archive.string(), "-d", peer.string()});
        // Only the archiver's output is counted; a count other than the entry count marks the run
        // as failed.
        const auto files = std::distance(fs::directory_iterator(ours), fs::directory_iterator());
        // A failed size is still kept as a row, so its figures appear in the table.
        if (row.archiver < 0 || row.unzip < 0 || files != count) ok = false;
        rows.push_back(row);
        // Each size's outputs and archive are removed before the next size is built, so the
        // 100,000-entry run does not share the disk with the earlier one.
        fs::remove_all(ours);
        fs::remove_all(peer);
        fs::remove(archive);
    }
    std::printf("%-10s %16s %16s %12s\n", "entries", "archiver (s)", "unzip -q (s)", "vs unzip");
    for (const Row& r : rows)
        std::printf("%-10d %16.3f %16.3f %11.2fx\n", r.entries, r.archiver, r.unzip,
                    r.archiver / r.unzip);
    // There are two rows only when both archives were made, since a failed `MakeArchive` stops the
    // loop. For example, 0.52 s then 5.4 s prints x10.4.
    if (rows.size() == 2)
        std::printf(
            "growth 10,000 -> 100,000 entries: archiver x%.1f, unzip x%.1f "
            "(linear work: about x10)\n",
            rows[1].archiver / rows[0].archiver, rows[1].unzip / rows[0].unzip);
    std::printf("%s\n", ok ? "all extractions succeeded" : "NOT ALL EXTRACTIONS SUCCEEDED");
    fs::remove_all(dir);
    // The exit code is 1 when any archive, extraction or file count failed.
    return ok ? 0 : 1;
}
