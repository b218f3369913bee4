// Reads a received message back with Python's email package (tests/mail/mime/read_message.py)
// and returns what a mail program would show, one "key: value" line per item.
#pragma once

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace lmv::test {

inline std::string ReadBackWithPython(const std::filesystem::path& message) {
    const std::string command = std::string("PYTHONIOENCODING=utf-8 ") + LMV_PYTHON + " " +
                                LMV_SOURCE_DIR + "/tests/mail/mime/read_message.py '" +
                                message.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start " + command);
    std::string out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    pclose(pipe);
    return out;
}

}  // namespace lmv::test
