// The archiver program: started detached by the monitor, it reports only through stderr and
// its exit status.
#include <iostream>
#include <string>
#include <vector>

#include "ArchiverCommand.h"
#include "ZipArchiver.h"

int main(int argc, char** argv) {
    using namespace lmv::archiver;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto cmd = ParseArchiverCommand(args, error);
    if (!cmd) {
        std::cerr << "WinRAR.exe: " << error << "\n" << ArchiverUsage();
        return kExitBadCommandLine;
    }
    return RunArchiverCommand(*cmd, std::cerr);
}
