// Reading and writing whole files on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/folderindex.h"
#include "platform/paths.h"
#include "platform/textfile.h"

namespace lmv::platform {
namespace {

std::string ErrorText(const char* verb, const std::string& path, int err) {
    return std::string("Cannot ") + verb + " file \"" + path + "\". " + std::strerror(err);
}

}  // namespace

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

}  // namespace lmv::platform
