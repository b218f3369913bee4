// The hidden multi-line text buffers of the main form (Memo1, memoCorpo): a whole text that
// can also be read as lines (a final line break adds no empty line).
#pragma once

#include <string>
#include <vector>

namespace lmv {

class TextBuffer {
public:
    explicit TextBuffer(std::string text = {}) { SetText(std::move(text)); }

    // Keeps the text as given (line breaks normalised to CR LF) and splits it into lines.
    void SetText(std::string text);
    void SetLines(std::vector<std::string> lines);
    void Clear() { SetText({}); }
    // Reads a text file (byte-order mark or Windows-1252). Throws platform::FileError.
    void LoadFromFile(const std::string& path);

    const std::string& Text() const { return text_; }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::string text_;
    std::vector<std::string> lines_;
};

}  // namespace lmv
