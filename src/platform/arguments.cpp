// The program's arguments on Linux: argv as the system hands it over.
#include "platform/cmdline.h"

namespace lmv::platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

}  // namespace lmv::platform
