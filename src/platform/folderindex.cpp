/*
 * Caches folder listings, keyed by folder path under one mutex, so that finding a name in another
 * letter case rarely needs a fresh scan. FindNoCase trusts a stored listing only while the
 * folder's device, inode and modification time match what was recorded; otherwise Scan reads the
 * folder again. Scan stores the listing only if the folder did not change during the scan and the
 * coarse clock had already passed its modification time. NoteAdded and NoteRemoved patch a stored
 * listing and adopt the folder's new time, so the layer's own changes do not discard it.
 */
#include "platform/folderindex.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/asciitext.h"

namespace lmv::platform::folderindex {
namespace {

// When the cap is reached the whole cache is cleared, not one entry evicted.
constexpr std::size_t kMaxFolders = 64;

struct Listing {
    dev_t dev = 0;
    ino_t ino = 0;
    // The folder's modification time when the listing was taken, or after the last Note; any other
    // value means the listing is stale.
    timespec mtime{};
    // lower-case name -> the names on disk with that form, in byte order
    std::unordered_map<std::string, std::vector<std::string>> byLower;
};

std::mutex mutex;
std::unordered_map<std::string, Listing> listings;

// Exact match of both seconds and nanoseconds; a time change of one nanosecond counts as a change.
bool Same(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
// Compares seconds first, then nanoseconds: {5,100} is after {5,50}, and {6,0} is after
// {5,999999999}.
bool After(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The current folder is passed as empty, but is stored under "./".
std::string Key(const std::string& folder) {
    return folder.empty() ? std::string("./") : folder;
}

// Keeps each vector sorted and without duplicates, so front() is the first match in byte order:
// "LOG.txt" comes before "Log.txt" because 'O' sorts before 'o'.
void Insert(Listing& l, const std::string& name) {
    auto& names = l.byLower[AsciiLower(name)];
    auto it = std::lower_bound(names.begin(), names.end(), name);
    if (it == names.end() || *it != name) names.insert(it, name);
}

// Drops an emptied entry, so a later lookup of that lower-case form misses instead of finding an
// empty vector.
void Erase(Listing& l, const std::string& name) {
    auto found = l.byLower.find(AsciiLower(name));
    if (found == l.byLower.end()) return;
    auto& names = found->second;
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
    if (names.empty()) l.byLower.erase(found);
}

// Scans the folder; stores the listing when it can be trusted later. Caller holds the mutex.
std::string Scan(const std::string& key, const std::string& folder, const std::string& name,
                 const struct stat& before) {
    // Read before the scan: a change in the same clock tick as the recorded time would leave the
    // time unchanged, so such a listing is not stored.
    timespec coarse{};
    clock_gettime(CLOCK_REALTIME_COARSE, &coarse);
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return {};
    Listing l;
    l.dev = before.st_dev;
    l.ino = before.st_ino;
    l.mtime = before.st_mtim;
    while (dirent* e = readdir(dir)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        Insert(l, std::string(n));
    }
    closedir(dir);
    auto found = l.byLower.find(AsciiLower(name));
    std::string result = found == l.byLower.end() ? std::string() : found->second.front();
    struct stat after;
    // A second stat catches changes made while the folder was read; the result is still returned,
    // but the listing is dropped.
    bool unchanged = stat(folder.empty() ? "." : folder.c_str(), &after) == 0 &&
                     Same(after.st_mtim, before.st_mtim) && after.st_ino == before.st_ino;
    if (unchanged && After(coarse, before.st_mtim)) {
        if (listings.size() >= kMaxFolders) listings.clear();
        listings[key] = std::move(l);
    } else {
        listings.erase(key);
    }
    return result;
}

void Note(const std::string& path, bool added) {
    std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return;
    std::lock_guard lock(mutex);
    auto it = listings.find(Key(folder));
    if (it == listings.end()) return;
    struct stat st;
    // A replaced folder (another inode) invalidates the listing instead of being patched.
    if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || st.st_ino != it->second.ino) {
        listings.erase(it);
        return;
    }
    if (added)
        Insert(it->second, name);
    else
        Erase(it->second, name);
    it->second.mtime = st.st_mtim;
}

}  // namespace

std::string FindNoCase(const std::string& folder, const std::string& name) {
    struct stat st;
    // A missing path or a non-folder gives empty without touching the cache.
    if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    const std::string key = Key(folder);
    std::lock_guard lock(mutex);
    auto it = listings.find(key);
    if (it != listings.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
        Same(it->second.mtime, st.st_mtim)) {
        auto found = it->second.byLower.find(AsciiLower(name));
        if (found == it->second.byLower.end()) return {};
        struct stat entry;
        // The entry may have gone without a visible time change; if lstat fails, the folder is
        // scanned again.
        if (lstat((folder + found->second.front()).c_str(), &entry) == 0)
            return found->second.front();
    }
    return Scan(key, folder, name, st);
}

void NoteAdded(const std::string& path) {
    Note(path, true);
}
void NoteRemoved(const std::string& path) {
    Note(path, false);
}

}  // namespace lmv::platform::folderindex
