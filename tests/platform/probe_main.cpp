// A small program the platform tests start as someone else would: "args OUT ..." writes the
// arguments it received, each followed by "|", into the file OUT.out (so a test sees how a
// parameter string was split); "lock FOLDER" tries to take the folder's instance lock and
// exits with 0 when it got it, 1 when not.
#include <fstream>
#include <string>
#include <vector>

#include "platform/instancelock.h"

#ifdef _WIN32
#include <windows.h>
// clang-format off
#include <shellapi.h>
// clang-format on
#endif

namespace {

// The arguments as UTF-8, as the system gave them.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    std::vector<std::string> out;
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    for (int k = 0; k < n; ++k) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[k], -1, nullptr, 0, nullptr, nullptr);
        std::string s(std::size_t(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide[k], -1, s.data(), size, nullptr, nullptr);
        out.push_back(s);
    }
    LocalFree(wide);
    return out;
#else
    return std::vector<std::string>(argv, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = Arguments(argc, argv);
    if (args.size() >= 3 && args[1] == "args") {
        std::string text;
        for (std::size_t k = 2; k < args.size(); ++k) text += args[k] + "|";
        // Written under another name first, so that the test never reads half a file.
        std::ofstream(args[2] + ".part", std::ios::binary) << text;
        std::rename((args[2] + ".part").c_str(), (args[2] + ".out").c_str());
        return 0;
    }
    if (args.size() == 3 && args[1] == "lock") {
        lmv::platform::InstanceLock lock;
        return lock.Acquire(args[2]) ? 0 : 1;
    }
    return 2;
}
