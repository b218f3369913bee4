// lumetraMail: the administrators' mail tool (see MailTool.h).
#include <iostream>
#include <string>
#include <vector>

#include "MailTool.h"
#include "platform/cmdline.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // The output is written as it is: a dry run shows the message's bytes as they would be
    // sent (its CR LF line ends, not CR CR LF), and every line ends the same on both systems.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    return lmv::mailtool::Run(lmv::platform::ProgramArguments(argc, argv), std::cout, std::cerr);
}
