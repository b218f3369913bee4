// Reading and writing whole files on Windows: CreateFileW, ReadFile and WriteFile; a durable
// write flushes the temporary file (FlushFileBuffers) before MoveFileExW puts it in place with
// write-through.
#include <algorithm>

#include "platform/paths.h"
#include "platform/textfile.h"
#include "platform/winapi.h"

namespace lmv::platform {
namespace {

std::string ErrorText(const char* verb, const std::string& path, DWORD err) {
    return std::string("Cannot ") + verb + " file \"" + path + "\". " + win::ErrorMessage(err);
}

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return h_; }
    void Close() {
        if (Valid()) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE h_;
};

bool WriteAll(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = DWORD(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

HANDLE CreateForWriting(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

std::string ReadFileBytes(const std::string& path) {
    const std::wstring wide = win::Wide(ResolvePath(path));
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw FileError(ErrorText("open", path, ERROR_DIRECTORY));
    // Others may keep reading, writing or renaming the file meanwhile, as they may on Linux.
    Handle in(CreateFileW(
        wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.Valid()) throw FileError(ErrorText("open", path, GetLastError()));
    std::string bytes;
    LARGE_INTEGER size;
    if (GetFileSizeEx(in.Get(), &size) && size.QuadPart > 0)
        bytes.reserve(std::size_t(size.QuadPart));
    // Read to the end whatever the size said: a file may grow while it is read.
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in.Get(), buffer, sizeof buffer, &got, nullptr))
            throw FileError(ErrorText("read", path, GetLastError()));
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    return bytes;
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
    Handle out(CreateForWriting(win::Wide(ResolvePath(path))));
    if (!out.Valid()) throw FileError(ErrorText("create", path, GetLastError()));
    if (!WriteAll(out.Get(), bytes)) throw FileError(ErrorText("write", path, GetLastError()));
}

void WriteFileDurably(const std::string& path, std::string_view bytes) {
    const std::wstring target = win::Wide(ResolvePath(path));
    const std::wstring temporary = target + L".new";
    Handle out(CreateForWriting(temporary));
    if (!out.Valid()) throw FileError(ErrorText("create", path, GetLastError()));
    const bool ok = WriteAll(out.Get(), bytes) && FlushFileBuffers(out.Get());
    DWORD err = ok ? ERROR_SUCCESS : GetLastError();
    out.Close();
    // Write-through: the call returns once the new name is on the disk.
    if (ok && MoveFileExW(temporary.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return;
    if (ok) err = GetLastError();
    DeleteFileW(temporary.c_str());
    throw FileError(ErrorText("write", path, err ? err : ERROR_WRITE_FAULT));
}

}  // namespace lmv::platform
