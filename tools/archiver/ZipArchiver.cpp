// The archiver's two operations on libzip.
#include "ZipArchiver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/asciitext.h"
#include "platform/paths.h"

namespace lmv::archiver {

namespace {

// Reads errno, so it has to be called right after the failing call, before anything else can
// change errno.
std::string SystemReason() {
    return std::strerror(errno);
}

// Turns a libzip error code, such as the one zip_open leaves in its last argument, into text;
// zip_strerror cannot be used there because no archive handle exists yet.
std::string ZipReason(int code) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return text;
}

// A lone "/" is kept so the root does not become "": "out//" gives "out" and "/" stays "/".
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The name an added file gets inside the archive: its bare name with -ep, otherwise its
// relative path with "/" separators and without a root, "." or ".." parts.
std::string EntryNameFor(const std::string& resolvedPath, bool excludePaths) {
    // With -ep only the bare name is kept, so operands from different folders with the same file
    // name map to the same entry name.
    if (excludePaths) return platform::ExtractFileName(resolvedPath);
    std::string name;
    std::size_t pos = 0;
    // Splits on "/" and keeps the non-empty parts other than "." and "..", which are dropped
    // rather than resolved: "/home/u/../a.txt" gives "home/u/a.txt".
    while (pos <= resolvedPath.size()) {
        std::size_t slash = resolvedPath.find('/', pos);
        std::string part =
            resolvedPath.substr(pos, slash == std::string::npos ? slash : slash - pos);
        if (!part.empty() && part != "." && part != "..") {
            if (!name.empty()) name += '/';
            name += part;
        }
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return name;
}

// Makes the folder of a path when it is missing.
bool EnsureFolder(const std::string& folder, std::ostream& err) {
    // An empty folder means the path had no folder part, so there is nothing to make.
    if (folder.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // is_directory is checked as well, so success is reported only when a folder really stands at
    // that path.
    if (ec || !std::filesystem::is_directory(folder)) {
        err << "cannot make the folder " << folder << ": "
            << (ec ? ec.message() : std::string("not a folder")) << "\n";
        return false;
    }
    return true;
}

// umask can only be read by setting it, so it is set to 0 and put straight back; with a mask of
// 022 the result is 0644.
mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes one entry to a temporary file in `folder`, at most `budget` bytes of it; returns its
// path, or "" after a failure (reported to `err`, the temporary file removed). `overBudget`
// tells a refusal for size from a damaged entry; `written` gets the bytes written.
std::string WriteEntryToTemporary(zip_t* za, zip_uint64_t index, const std::string& entry,
                                  const std::string& folder, std::int64_t budget,
                                  std::int64_t& written, bool& overBudget, std::ostream& err) {
    // The outputs are reset first so that every early return leaves 0 and false in them.
    written = 0;
    overBudget = false;
    zip_file_t* zf = zip_fopen_index(za, index, 0);
    if (!zf) {
        err << "cannot read entry " << entry << ": " << zip_strerror(za) << "\n";
        return {};
    }
    // The temporary file is made inside the target folder so that the later rename stays on one
    // file system.
    std::string temp = folder + "/.extract-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        err << "cannot write into " << folder << ": " << SystemReason() << "\n";
        zip_fclose(zf);
        return {};
    }
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
        if (n == 0) break;
        if (n < 0) {
            err << "entry " << entry << " is damaged: " << zip_file_strerror(zf) << "\n";
            ok = false;
            break;
        }
        // The check comes before the chunk is written, so no more than `budget` bytes ever reach
        // the file; with a budget of 50 and 40 already written, any chunk over 10 bytes is refused
        // whole.
        if (n > budget - written) {
            overBudget = true;
            ok = false;
            break;
        }
        written += n;
        const char* p = buffer.data();
        // write may take fewer bytes than asked, so the chunk is written in a loop, retrying when
        // a signal interrupts it.
        while (n > 0) {
            ssize_t w = write(fd, p, std::size_t(n));
            if (w < 0) {
                if (errno == EINTR) continue;
                err << "cannot write " << entry << ": " << SystemReason() << "\n";
                ok = false;
                break;
            }
            p += w;
            n -= w;
        }
        if (!ok) break;
    }
    // A failing zip_fclose counts as damage only when reading went well, so the first reason
    // reported is the one kept.
    if (zip_fclose(zf) != 0 && ok) {
        err << "entry " << entry << " is damaged\n";
        ok = false;
    }
    // mkstemp creates the file for its owner only; this gives it the mode an ordinary new file
    // would get before it takes its final name.
    if (ok) fchmod(fd, NewFileMode());
    // close is checked as well, since a write error can surface only there.
    if (close(fd) != 0 && ok) {
        err << "cannot write " << entry << ": " << SystemReason() << "\n";
        ok = false;
    }
    if (!ok) {
        unlink(temp.c_str());
        return {};
    }
    return temp;
}

// The names of a folder by their lower-case form, listed once: each extracted entry looks up
// the file it may replace without another scan of the folder.
class FolderNames {
public:
    // A folder that cannot be opened leaves the list empty, so every entry is then treated as new.
    explicit FolderNames(const std::string& folder) {
        if (DIR* dir = opendir(folder.c_str())) {
            while (dirent* e = readdir(dir)) {
                std::string name = e->d_name;
                if (name != "." && name != "..") Add(name);
            }
            closedir(dir);
        }
    }
    // The name on disk: `name` itself when it is there, else the first (byte order) that
    // matches it without case, else "".
    std::string Find(const std::string& name) const {
        // With "Report.TXT" and "report.txt" on disk, Find("REPORT.txt") gives "Report.TXT",
        // because uppercase letters sort before lowercase ones in byte order, and
        // Find("report.txt") gives the name itself.
        auto it = names_.find(platform::AsciiLower(name));
        if (it == names_.end()) return {};
        return it->second.count(name) ? name : *it->second.begin();
    }
    // Called again after each rename, so a later entry with the same name, in any case, finds the
    // file just written.
    void Add(const std::string& name) { names_[platform::AsciiLower(name)].insert(name); }

private:
    // Keyed by the lower-case form; each set holds every spelling on disk, in std::set order,
    // which fixes Find's fallback.
    std::unordered_map<std::string, std::set<std::string>> names_;
};

}  // namespace

int AddFiles(const ArchiverCommand& cmd, std::ostream& err) {
    const std::string archivePath = platform::ResolvePath(cmd.archive);

    struct Source {
        std::string path, entry;
    };
    std::vector<Source> sources;
    // Every operand is checked and given its entry name before the archive is opened, so a bad
    // operand ends the command with the archive untouched.
    for (const auto& operand : cmd.operands) {
        std::string path = platform::ResolvePath(operand);
        struct stat st;
        // stat follows symbolic links, so a link to a regular file is accepted.
        if (stat(path.c_str(), &st) != 0) {
            err << "cannot find " << operand << ": " << SystemReason() << "\n";
            return kExitFailure;
        }
        if (!S_ISREG(st.st_mode)) {
            err << operand << " is not a file\n";
            return kExitFailure;
        }
        std::string entry = EntryNameFor(path, cmd.excludePaths);
        // The name comes out empty only when no part of the path survives EntryNameFor's
        // filtering.
        if (entry.empty()) {
            err << "no name to store " << operand << " under\n";
            return kExitFailure;
        }
        sources.push_back({std::move(path), std::move(entry)});
    }

    struct stat st;
    const bool exists = stat(archivePath.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        err << cmd.archive << " is not a file\n";
        return kExitFailure;
    }
    if (!exists && !EnsureFolder(platform::ExtractFilePath(archivePath), err)) return kExitFailure;

    int code = 0;
    // An existing archive is opened with a consistency check, so a damaged one is refused rather
    // than rewritten; a new one uses ZIP_EXCL, so a file appearing at that path after the stat
    // makes the open fail instead of being overwritten.
    zip_t* za =
        zip_open(archivePath.c_str(), exists ? ZIP_CHECKCONS : ZIP_CREATE | ZIP_EXCL, &code);
    if (!za) {
        err << "cannot open the archive " << cmd.archive << ": " << ZipReason(code) << "\n";
        return kExitFailure;
    }
    for (const auto& s : sources) {
        // Offset 0 and length -1 take the whole file; libzip reads its contents only when
        // zip_close writes the archive.
        zip_source_t* src = zip_source_file(za, s.path.c_str(), 0, -1);
        if (!src ||
            zip_file_add(za, s.entry.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS) < 0) {
            err << "cannot add " << s.path << ": " << zip_strerror(za) << "\n";
            // zip_file_add does not take the source when it fails, so it is freed here;
            // zip_discard then drops every pending change, leaving an existing archive as it was.
            if (src) zip_source_free(src);
            zip_discard(za);
            return kExitFailure;
        }
    }
    // libzip writes the whole archive to a temporary file beside it and renames it at the end.
    if (zip_close(za) != 0) {
        // A failed zip_close leaves the handle open, so it still has to be discarded.
        err << "cannot write the archive " << cmd.archive << ": " << zip_strerror(za) << "\n";
        zip_discard(za);
        return kExitFailure;
    }
    return kExitSuccess;
}

int ExtractAll(const ArchiverCommand& cmd, std::ostream& err, const ExtractLimits& limits) {
    const std::string archivePath = platform::ResolvePath(cmd.archive);
    // With no target operand the current folder is used; trailing slashes are removed so that
    // paths built as folder + "/" + name have a single separator.
    const std::string folder = WithoutTrailingSlashes(
        cmd.operands.empty() ? std::string(".") : platform::ResolvePath(cmd.operands[0]));

    struct stat st;
    if (stat(archivePath.c_str(), &st) != 0) {
        err << "cannot find " << cmd.archive << ": " << SystemReason() << "\n";
        return kExitFailure;
    }
    if (!S_ISREG(st.st_mode)) {
        err << cmd.archive << " is not a file\n";
        return kExitFailure;
    }
    int code = 0;
    // Opened read-only with a consistency check, so an archive with a damaged directory is refused
    // before any entry is looked at.
    zip_t* za = zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!za) {
        err << cmd.archive << " is not a readable ZIP archive: " << ZipReason(code) << "\n";
        return kExitFailure;
    }
    // Discards the handle and returns kExitFailure, so each refusal ends the command with one
    // message and nothing written.
    auto refuse = [&](const std::string& why) {
        err << cmd.archive << " refused, nothing extracted: " << why << "\n";
        zip_discard(za);
        return kExitFailure;
    };

    // What the archive's directory says, checked against the limits before anything is written.
    struct Planned {
        // The entry's position, used to open it again when writing; `base` is the bare name it is
        // written under, and `hasMtime` tells whether the stat supplied `mtime`.
        zip_uint64_t index;
        std::string entry, base;
        time_t mtime;
        bool hasMtime;
    };
    std::vector<Planned> plan;
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(za, 0);
    // The count is checked before the loop, so an archive with an oversized directory is refused
    // without walking it.
    if (count > limits.maxEntries)
        return refuse(std::to_string(count) + " entries, more than the limit of " +
                      std::to_string(limits.maxEntries));
    std::int64_t declaredTotal = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t zs;
        // An entry whose stat or name cannot be read is reported and skipped; it fails the run but
        // does not stop the other entries.
        if (zip_stat_index(za, zip_uint64_t(index), 0, &zs) != 0 || !(zs.valid & ZIP_STAT_NAME)) {
            err << "cannot read entry " << index << ": " << zip_strerror(za) << "\n";
            ok = false;
            continue;
        }
        const std::string entry = zs.name;
        // A name ending in either separator is a folder; folders are dropped because everything is
        // extracted flat into one folder.
        if (!entry.empty() && (entry.back() == '/' || entry.back() == '\\')) continue;  // folder
        const std::string base = platform::ExtractFileName(entry);
        // Only the bare name is used, so names like "../x" or "a\b\c" cannot reach outside the
        // folder; "", "." and ".." would name the folder itself or its parent.
        if (base.empty() || base == "." || base == "..") {
            err << "entry '" << entry << "' has no usable file name; skipped\n";
            ok = false;
            continue;
        }
        // An entry that does not state its size passes this check but is still bounded while it is
        // written, by the budget passed to WriteEntryToTemporary.
        if (zs.valid & ZIP_STAT_SIZE) {
            if (zs.size > zip_uint64_t(limits.maxEntryBytes))
                return refuse("entry " + entry + " would take " + std::to_string(zs.size) +
                              " bytes, more than the limit of " +
                              std::to_string(limits.maxEntryBytes) + " per entry");
            // The declared sizes are summed as they come, so with a total limit of 250, entries of
            // 100, 100 and 60 are refused at the third.
            declaredTotal += std::int64_t(zs.size);
            if (declaredTotal > limits.maxTotalBytes)
                return refuse("the entries would take more than the limit of " +
                              std::to_string(limits.maxTotalBytes) + " bytes");
        }
        plan.push_back(
            {zip_uint64_t(index), entry, base, zs.mtime, (zs.valid & ZIP_STAT_MTIME) != 0});
    }

    // The folder is made only after the whole directory has passed the limits, so a refused
    // archive does not even leave the folder behind.
    if (!EnsureFolder(folder, err)) {
        zip_discard(za);
        return kExitFailure;
    }
    FolderNames names(folder);

    // Every entry is written under a temporary name first; only when all are read (and none
    // went over a limit) do they take their names.
    struct Written {
        std::string temp, base;
    };
    std::vector<Written> written;
    auto removeWritten = [&] {
        for (const Written& w : written) unlink(w.temp.c_str());
    };
    std::int64_t total = 0;
    for (const Planned& p : plan) {
        // An entry whose name is already on disk is not even read unless -y was given.
        const std::string existing = names.Find(p.base);
        if (!existing.empty() && !cmd.assumeYes) {
            err << p.base << " exists; kept (-y replaces it)\n";
            continue;
        }
        std::int64_t bytes = 0;
        bool overBudget = false;
        // The smaller of the per-entry limit and what is left of the total: with 100 per entry,
        // 250 in all and 200 already written, this entry may hold at most 50 bytes.
        const std::int64_t budget = std::min(limits.maxEntryBytes, limits.maxTotalBytes - total);
        std::string temp =
            WriteEntryToTemporary(za, p.index, p.entry, folder, budget, bytes, overBudget, err);
        // More bytes than the budget means the directory understated the size; every temporary
        // file written so far is removed and the archive is refused, so nothing at all is
        // extracted.
        if (overBudget) {
            removeWritten();
            return refuse("entry " + p.entry +
                          " holds more than its directory says, over the "
                          "limit of " +
                          std::to_string(limits.maxEntryBytes) + " bytes per entry or " +
                          std::to_string(limits.maxTotalBytes) + " bytes in all");
        }
        // A damaged entry, already reported, fails the run but the other entries are still
        // extracted.
        if (temp.empty()) {
            ok = false;
            continue;
        }
        total += bytes;
        // The time is set on the temporary file and rename keeps it, so the final file carries the
        // entry's time as both access and modification time.
        if (p.hasMtime) {
            const timeval times[2] = {{p.mtime, 0}, {p.mtime, 0}};
            utimes(temp.c_str(), times);
        }
        written.push_back({std::move(temp), p.base});
    }
    // All reading is finished, so the archive is closed before any file takes its final name.
    zip_discard(za);

    for (const Written& w : written) {
        // The bare name is looked up without regard to case, as the monitor's folders are.
        const std::string existing = names.Find(w.base);
        // When a file of that name exists in another case, its spelling on disk is reused, so the
        // new file replaces it instead of standing beside it.
        const std::string target = folder + "/" + (existing.empty() ? w.base : existing);
        struct stat in_the_way;
        if (!existing.empty()) {
            // lstat does not follow links, so only a real folder of that name stops the entry
            // here.
            if (lstat(target.c_str(), &in_the_way) == 0 && S_ISDIR(in_the_way.st_mode)) {
                err << "cannot extract " << w.base << ": a folder of that name is in the way\n";
                unlink(w.temp.c_str());
                ok = false;
                continue;
            }
            if (!cmd.assumeYes) {  // an earlier entry of the same name took it
                err << w.base << " exists; kept (-y replaces it)\n";
                unlink(w.temp.c_str());
                continue;
            }
        }
        // rename replaces an existing file in one step, so the target is always either the old
        // file or the complete new one.
        if (rename(w.temp.c_str(), target.c_str()) != 0) {
            err << "cannot write " << target << ": " << SystemReason() << "\n";
            unlink(w.temp.c_str());
            ok = false;
            continue;
        }
        // Recording the name lets the check above catch a later entry with the same name in this
        // run.
        names.Add(existing.empty() ? w.base : existing);
    }
    return ok ? kExitSuccess : kExitFailure;
}

// Any operation other than Add runs an extraction with the default limits.
int RunArchiverCommand(const ArchiverCommand& cmd, std::ostream& err) {
    return cmd.operation == Operation::Add ? AddFiles(cmd, err) : ExtractAll(cmd, err);
}

}  // namespace lmv::archiver
