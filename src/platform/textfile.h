// Text files as the job programs write them: a byte-order mark (UTF-8, UTF-16 LE/BE) says the
// encoding, otherwise the bytes are Windows-1252; lines end at CR LF, LF or CR, and a final
// break adds no empty line. Text inside the program is UTF-8.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lmv::platform {

// Raised when a file cannot be opened, read or written. what() is the text shown to people
// and written into job logs: it names the file and says why.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes file bytes to UTF-8 by the rule above.
std::string DecodeText(std::string_view bytes);

// Calls `line` with each line of `text` (a view into it), split at CR LF, LF or CR; a break at
// the very end adds no empty line.
template <typename F>
void ForEachLine(std::string_view text, F&& line) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) {
            line(text.substr(start));
            return;
        }
        line(text.substr(start, stop - start));
        start = stop +
                ((text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n') ? 2 : 1);
    }
}

// Splits text into lines by the rule of ForEachLine.
std::vector<std::string> SplitLines(std::string_view text);

// The text of lines as a Windows file holds them: each line, the last too, followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// Turns every lone LF and lone CR into CR LF.
std::string NormaliseLineBreaks(std::string_view text);

// Reads a whole file as raw bytes. Throws FileError.
std::string ReadFileBytes(const std::string& path);

// Reads and decodes a text file. Throws FileError.
std::string ReadTextFile(const std::string& path);

// Reads a text file as lines. Throws FileError.
std::vector<std::string> ReadTextLines(const std::string& path);

// Writes UTF-8 text as Windows-1252 bytes, without a byte-order mark, replacing the file.
// Line breaks are written as given. Throws FileError.
void WriteAnsiTextFile(const std::string& path, std::string_view utf8);

// Writes raw bytes, replacing the file; a new file is readable by its owner only (0600).
// Throws FileError.
void WriteFileBytes(const std::string& path, std::string_view bytes);

// Replaces the file so that, once the call returns, the new content survives a crash or a
// power cut, and a crash during the call leaves the old content whole: a temporary file
// beside it, synced, renamed over it, and the folder synced. 0600. Throws FileError.
void WriteFileDurably(const std::string& path, std::string_view bytes);

}  // namespace lmv::platform
