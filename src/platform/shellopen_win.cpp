// Starting an outside program on Windows: the shell's "open" (ShellExecuteW), no working
// folder, the window shown normally. The shell hands the parameter string to the program
// as it is, and the program is never waited for.

#include "platform/shellopen.h"
#include "platform/winapi.h"

namespace lmv::platform {

bool StartDetached(const std::string& program, std::string_view params) {
    const std::wstring file = win::Wide(program);
    // Only a program that is there: the shell would otherwise offer to look for one.
    const DWORD a = GetFileAttributesW(file.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    const std::wstring parameters = win::Wide(params);
    const HINSTANCE started =
        ShellExecuteW(nullptr, L"open", file.c_str(),
                      parameters.empty() ? nullptr : parameters.c_str(), nullptr, SW_SHOWNORMAL);
    // Values above 32 mean success.
    return reinterpret_cast<INT_PTR>(started) > 32;
}

}  // namespace lmv::platform
