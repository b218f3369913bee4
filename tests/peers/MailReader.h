// Reads a message back with Python's email package (read_message.py beside this header) and
// returns what a mail program would show, one "key: value" line per item.
#pragma once

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <fstream>

#include "LinuxPeerProcess.h"
#include "TempFolder.h"
#else
#include "Processes.h"
#endif

namespace lmv::test {

// `status`, when given, receives the reader's wait status (on Windows: 0 when it read the
// message, 1 when it did not).
inline std::string ReadBackWithPython(const std::filesystem::path& message, int* status = nullptr) {
#ifdef _WIN32
    TempFolder out;
    StartLinuxProgram({LMV_PYTHON, std::string(LMV_TEST_PEERS_DIR) + "/read_message.py",
                       UnixPath(message), UnixPath(out.Path() / "shown.txt")});
    const bool done = WaitForFile(out.Path() / "shown.txt", 15000);
    std::string shown = done ? out.Read("shown.txt") : "error: the reader gave no answer\n";
    if (status)
        *status = done && shown.rfind("error:", 0) == std::string::npos &&
                          shown.find("\nerror:") == std::string::npos
                      ? 0
                      : 1;
    return shown;
#else
    return ShellOutput(std::string("PYTHONIOENCODING=utf-8 ") + LMV_PYTHON + " " +
                           LMV_TEST_PEERS_DIR + "/read_message.py '" + message.string() + "' 2>&1",
                       status);
#endif
}

}  // namespace lmv::test
