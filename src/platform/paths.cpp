// Case-insensitive path resolution: the job programs write names in any case, the disk keeps
// one. Each component that does not exist as written is looked up in its folder.
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/asciitext.h"
#include "platform/folderindex.h"

namespace lmv::platform {
namespace {

// lstat, so a dangling symbolic link counts as existing and is not looked up in another case.
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Guards only the override; the default folder is computed once in ApplicationFolder.
std::mutex appFolderMutex;
std::string appFolderOverride;

}  // namespace

// Builds the result one component at a time. With "/Data/LOGS/a.txt" on a disk holding
// "/data/logs/a.txt": "Data" is missing, FindNoCase("/", "Data") gives "data", then "LOGS" is
// looked up in "/data/".
std::string ResolvePath(std::string_view path) {
    std::string p = ToSlashes(path);
    if (p.empty() || Exists(p)) return p;

    std::string out;
    std::size_t pos = 0;
    if (p[0] == '/') {
        out = "/";
        pos = 1;
    }
    // Once a component exists in no case, its folder does not exist, so the later components are
    // kept as written with no lookups.
    bool searching = true;  // false once a component exists in no case
    while (pos <= p.size()) {
        std::size_t slash = p.find('/', pos);
        std::string comp =
            p.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        // Empty components (from "//") are skipped, so doubled slashes collapse; a trailing "/" is
        // kept.
        if (!comp.empty()) {
            std::string candidate = out + comp;
            // "." and ".." are never looked up in another case.
            if (searching && comp != "." && comp != ".." && !Exists(candidate)) {
                std::string found = folderindex::FindNoCase(out, comp);
                if (found.empty())
                    searching = false;
                else
                    candidate = out + found;
            }
            out = candidate;
        }
        if (slash == std::string::npos) break;
        if (!out.empty() && out.back() != '/') out += '/';
        pos = slash + 1;
    }
    return out;
}

std::string ExpandFileName(std::string_view path) {
    std::string p = ToSlashes(path);
    if (!p.empty() && p[0] == '/') return p;
    char buf[4096];
    // When getcwd fails the path is made relative to ".".
    std::string cwd = getcwd(buf, sizeof buf) ? buf : ".";
    return cwd + "/" + p;
}

std::string ExecutablePath() {
    char buf[4096];
    // readlink adds no terminator; the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

namespace {

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

const char* EnvOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Makes the folder and its parents (mode 0700 for new ones: the jobs and logs are private).
void MakeFolders(const std::string& folder) {
    // Starts after the root slash; only the prefixes that end before a "/" are made, so the last
    // level is made only when the folder ends with "/". mkdir errors, such as an existing folder,
    // are ignored.
    for (std::size_t k = folder.find('/', 1); k != std::string::npos; k = folder.find('/', k + 1))
        mkdir(folder.substr(0, k).c_str(), 0700);
}

}  // namespace

std::string DefaultApplicationFolder(const std::string& executablePath,
                                     const std::string& xdgDataHome, const std::string& home) {
    const std::string exeFolder = ExtractFilePath(executablePath);
    // For "/opt/x/bin/monitor" the folder is "/opt/x/bin/", and either program found there makes
    // it a portable installation.
    const bool programsBeside = IsRegularFile(ResolvePath(exeFolder + "WinRAR.exe")) ||
                                IsRegularFile(ResolvePath(exeFolder + "TXT2PDF.exe"));
    if (!exeFolder.empty() && programsBeside && access(exeFolder.c_str(), W_OK) == 0)
        return exeFolder;
    // The XDG rule: a relative $XDG_DATA_HOME is invalid and ignored.
    const std::string data =
        xdgDataHome.starts_with("/") ? xdgDataHome : WithSlash(home) + ".local/share";
    return WithSlash(data) + "lumetraMonitorVelos/";
}

std::string ApplicationFolder() {
    {
        std::lock_guard lock(appFolderMutex);
        if (!appFolderOverride.empty()) return appFolderOverride;
    }
    // Computed once per process from the environment; an override set later still takes precedence
    // at each call.
    static const std::string folder = [] {
        std::string home = EnvOrEmpty("HOME");
        if (home.empty())
            if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
        return DefaultApplicationFolder(ExecutablePath(), EnvOrEmpty("XDG_DATA_HOME"),
                                        home.empty() ? "/" : home);
    }();
    return folder;
}

void SetApplicationFolder(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    std::lock_guard lock(appFolderMutex);
    appFolderOverride = std::move(folder);
}

std::string SelectApplicationFolder(const std::string& given) {
    // Only the default folder is made; a given folder must already exist.
    if (given.empty()) MakeFolders(ApplicationFolder());
    std::string path = given.empty() ? ApplicationFolder() : ExpandFileName(given);
    const std::string folder = WithSlash(path);
    // Trailing slash removed for stat, while the messages name the folder with its slash.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return "the folder " + folder + " does not exist";
    if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder " + folder + " is not writable";
    // Only an explicit folder becomes the override; the empty case keeps the rule.
    if (!given.empty()) SetApplicationFolder(folder);
    return {};
}

std::string OutsideProgramPath(std::string_view name) {
    const std::string exeFolder = ExtractFilePath(ExecutablePath());
    for (const std::string& folder : {exeFolder, exeFolder + LMV_BIN_TO_PROGRAMS}) {
        const std::string path = ResolvePath(folder + std::string(name));
        if (IsRegularFile(path)) return path;
    }
    // The fallback is returned without checking that the program is there.
    return ApplicationFolder() + std::string(name);
}

}  // namespace lmv::platform
