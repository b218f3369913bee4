// Reading and writing the job programs' text files.
#include "platform/textfile.h"

#include <sys/stat.h>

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

void WriteFileBytes(const std::string& path, std::string_view bytes) {
    const std::string resolved = ResolvePath(path);
    std::ofstream out(resolved, std::ios::binary | std::ios::trunc);
    if (!out) throw FileError(ErrorText("create", path, errno));
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.flush();
    if (!out) throw FileError(ErrorText("write", path, errno));
    folderindex::NoteAdded(resolved);
}

void WriteAnsiTextFile(const std::string& path, std::string_view utf8) {
    WriteFileBytes(path, Utf8ToAnsi(utf8));
}

}  // namespace lmv::platform
