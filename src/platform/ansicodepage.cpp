// The system's ANSI code page on Linux: Windows-1252, through the built-in table.
#include "platform/codepage.h"

namespace lmv::platform {

unsigned GetACP() {
    return kAnsiCodePage;
}

std::string AnsiToUtf8(std::string_view ansi) {
    return Cp1252ToUtf8(ansi);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    return Utf8ToCp1252(utf8);
}

}  // namespace lmv::platform
