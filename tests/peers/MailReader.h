// Reads a message back with Python's email package (read_message.py beside this header) and
// returns what a mail program would show, one "key: value" line per item.
#pragma once

#include <filesystem>
#include <string>

#include "Processes.h"

namespace lmv::test {

// `status`, when given, receives the reader's wait status.
inline std::string ReadBackWithPython(const std::filesystem::path& message, int* status = nullptr) {
    return ShellOutput(std::string("PYTHONIOENCODING=utf-8 ") + LMV_PYTHON + " " +
                           LMV_TEST_PEERS_DIR + "/read_message.py '" + message.string() + "' 2>&1",
                       status);
}

}  // namespace lmv::test
