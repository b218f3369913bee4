// Reading and writing the job programs' text files.
#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/codepage.h"
#include "platform/folderindex.h"
#include "platform/paths.h"

namespace lmv::platform {
namespace {

std::string ErrorText(const char* verb, const std::string& path, int err) {
    return std::string("Cannot ") + verb + " file \"" + path + "\". " + std::strerror(err);
}

std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
        unsigned char a = bytes[k], b = bytes[k + 1];
        units += char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    return units;
}

}  // namespace

std::string DecodeText(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(Utf16Units(bytes.substr(2), false));
    if (bytes.starts_with("\xFE\xFF")) return Utf16ToUtf8(Utf16Units(bytes.substr(2), true));
    return AnsiToUtf8(bytes);
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& l : lines) size += l.size() + 2;
    std::string out;
    out.reserve(size);
    for (const auto& l : lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

std::string NormaliseLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t k = 0; k < text.size(); ++k) {
        char c = text[k];
        if (c == '\r') {
            out += "\r\n";
            if (k + 1 < text.size() && text[k + 1] == '\n') ++k;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string ReadFileBytes(const std::string& path) {
    const std::string resolved = ResolvePath(path);
    struct stat st;
    if (stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw FileError(ErrorText("open", path, EISDIR));
    std::ifstream in(resolved, std::ios::binary);
    if (!in) throw FileError(ErrorText("open", path, errno));
    std::string bytes;
    try {
        // One allocation of the file's size and one read: attachments can be large.
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        if (size > 0) {
            bytes.resize(static_cast<std::size_t>(size));
            in.read(bytes.data(), size);
            bytes.resize(static_cast<std::size_t>(in.gcount()));
        }
        // Whatever the size said, read on to the end (a file may grow, or report no size).
        bytes.append(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure&) {
        throw FileError(ErrorText("read", path, errno ? errno : EIO));
    }
    if (in.bad()) throw FileError(ErrorText("read", path, errno));
    return bytes;
}

std::string ReadTextFile(const std::string& path) {
    return DecodeText(ReadFileBytes(path));
}

std::vector<std::string> ReadTextLines(const std::string& path) {
    return SplitLines(ReadTextFile(path));
}

namespace {

// Writes all bytes to `fd`; false with errno set on failure.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

}  // namespace

void WriteFileBytes(const std::string& path, std::string_view bytes) {
    const std::string resolved = ResolvePath(path);
    // Files the monitor writes (logs, print copies, records) may hold what a job held: they
    // are the user's alone.
    const int fd = ::open(resolved.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw FileError(ErrorText("create", path, errno));
    const bool ok = WriteAll(fd, bytes);
    const int err = errno;
    ::close(fd);
    if (!ok) throw FileError(ErrorText("write", path, err ? err : EIO));
    folderindex::NoteAdded(resolved);
}

void WriteFileDurably(const std::string& path, std::string_view bytes) {
    const std::string resolved = ResolvePath(path);
    const std::string temporary = resolved + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw FileError(ErrorText("create", path, errno));
    const bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), resolved.c_str()) != 0) {
        const int e = ok ? errno : err;
        ::unlink(temporary.c_str());
        throw FileError(ErrorText("write", path, e ? e : EIO));
    }
    // The rename itself must survive a crash: sync the folder that holds the name.
    const auto slash = resolved.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : resolved.substr(0, slash + 1);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    folderindex::NoteAdded(resolved);
}

void WriteAnsiTextFile(const std::string& path, std::string_view utf8) {
    WriteFileBytes(path, Utf8ToAnsi(utf8));
}

}  // namespace lmv::platform
