// The archiver program: started detached by the monitor, it reports only through stderr and
// its exit status.
#include <iostream>
#include <string>
#include <vector>

#include "ArchiverCommand.h"
#include "ZipArchiver.h"
#include "platform/cmdline.h"

int main(int argc, char** argv) {
    using namespace lmv::archiver;
    // A lone "-" is taken as an operand and the operand count is unbounded; ParseArchiverCommand
    // then reads the operands.
    const lmv::platform::CommandLineSpec spec{
        .program = "WinRAR.exe",
        .operands = "a|e [SWITCHES] ARCHIVE [FILE...|FOLDER]",
        .summary = "Packs files into a ZIP archive (a) or extracts one (e) for the monitor.",
        .singleDashIsOperand = true,
        .maxOperands = std::size_t(-1)};
    const auto cli =
        lmv::platform::ParseCommandLine(spec, {argv + 1, argv + argc}, std::cout, std::cerr);
    // exitStatus is set when the parser has finished the run itself: zero is kept, any other
    // status becomes kExitBadCommandLine.
    if (cli.exitStatus) return *cli.exitStatus == 0 ? 0 : kExitBadCommandLine;

    std::string error;
    auto cmd = ParseArchiverCommand(cli.line.operands, error);
    if (!cmd) {
        std::cerr << "WinRAR.exe: " << error << "\n" << ArchiverUsage();
        return kExitBadCommandLine;
    }
    // Failure reasons go to stderr, which, with the exit status, is the program's only report.
    return RunArchiverCommand(*cmd, std::cerr);
}
