// The job programs' text files: decoding, lines, breaks. The bytes are read and written in
// fileio.cpp (fileio_win.cpp on Windows).
#include "platform/textfile.h"

#include "platform/codepage.h"

namespace lmv::platform {
namespace {

// An odd last byte is dropped, and bigEndian decides which byte of each pair is the high one.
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
    // After a UTF-8 mark the bytes are only stripped of it and are not checked.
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

// The reserve is exact: each line plus its two break bytes.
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
    // The sixteen spare bytes give room for a few widened breaks before the string grows.
    out.reserve(text.size() + 16);
    for (std::size_t k = 0; k < text.size(); ++k) {
        char c = text[k];
        if (c == '\r') {
            out += "\r\n";
            // CR followed by LF stays one break: "a\r\nb" gives one CR LF, while "a\r\rb" gives
            // two.
            if (k + 1 < text.size() && text[k + 1] == '\n') ++k;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string ReadTextFile(const std::string& path) {
    return DecodeText(ReadFileBytes(path));
}

std::vector<std::string> ReadTextLines(const std::string& path) {
    return SplitLines(ReadTextFile(path));
}

// No mark is written, so DecodeText reads such a file back through AnsiToUtf8.
void WriteAnsiTextFile(const std::string& path, std::string_view utf8) {
    WriteFileBytes(path, Utf8ToAnsi(utf8));
}

}  // namespace lmv::platform
