// A fresh folder in the system's temporary folder for one test, removed with everything in it
// afterwards.
#pragma once

#ifdef _WIN32
#include "platform/winapi.h"
#endif

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lmv::test {

// A path as UTF-8 text, as the platform layer takes paths (a plain string() would convert
// through the Windows ANSI code page there).
inline std::string Utf8Path(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

class TempFolder {
public:
    TempFolder() {
        namespace fs = std::filesystem;
        std::random_device seed;
        std::mt19937_64 random(seed());
        const fs::path base = fs::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto candidate = base / ("lmv-test-" + std::to_string(random() % 1000000000));
            std::error_code ec;
            // create_directory reports false for a folder that was there already.
            if (fs::create_directory(candidate, ec)) path_ = candidate;
        }
        if (path_.empty()) throw std::runtime_error("cannot make a temporary folder");
#ifndef _WIN32
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::replace);
#endif
    }
    ~TempFolder() {
#ifdef _WIN32
        RemoveTree(path_.wstring());
#else
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
#endif
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const {
        return path_;
    }
    // The folder with a trailing separator, as the application folder is given ("\\" on
    // Windows, where the system names folders so).
    std::string Folder() const {
        return Utf8Path(path_) + char(std::filesystem::path::preferred_separator);
    }

    // Writes raw bytes to a file below the folder, making the folders on the way.
    std::filesystem::path Write(const std::string& relative, std::string_view bytes) const {
        auto p = path_ / Local(relative);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(path_ / Local(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    bool Exists(const std::string& relative) const {
        return std::filesystem::exists(path_ / Local(relative));
    }

private:
#ifdef _WIN32
    // The library's remove_all does not know links on Windows and would follow a link out of
    // the folder: entries that are links (reparse points) are removed as entries, never entered.
    static void RemoveTree(const std::wstring& folder) {
        WIN32_FIND_DATAW e;
        const HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &e);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = e.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring path = folder + L"\\" + name;
                if (e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                    if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
                } else if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(path);
                } else {
                    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(path.c_str());
                }
            } while (FindNextFileW(h, &e));
            FindClose(h);
        }
        RemoveDirectoryW(folder.c_str());
    }
#endif

    // Relative names are UTF-8 in the tests.
    static std::filesystem::path Local(const std::string& relative) {
        return std::filesystem::path(std::u8string(relative.begin(), relative.end()));
    }

    std::filesystem::path path_;
};

}  // namespace lmv::test
