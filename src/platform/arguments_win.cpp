// The program's arguments on Windows, from the wide command line: argv holds them in the ANSI
// code page, where a name the code page cannot show becomes "?".
#include "platform/cmdline.h"
#include "platform/winapi.h"

namespace lmv::platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> args;
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int k = 1; k < count; ++k) args.push_back(win::Utf8(wide[k]));
        LocalFree(wide);
        return args;
    }
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : args;
}

}  // namespace lmv::platform
