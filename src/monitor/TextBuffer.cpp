// The hidden text buffers of the main form.
#include "monitor/TextBuffer.h"

#include "platform/textfile.h"

namespace lmv {

void TextBuffer::SetText(std::string text) {
    text_ = platform::NormaliseLineBreaks(text);
    lines_ = platform::SplitLines(text_);
}

void TextBuffer::SetLines(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    text_ = platform::JoinLines(lines_);
}

void TextBuffer::LoadFromFile(const std::string& path) {
    SetText(platform::ReadTextFile(path));
}

}  // namespace lmv
