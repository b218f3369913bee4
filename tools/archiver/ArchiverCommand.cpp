// Parsing of the archiver's command line.
#include "ArchiverCommand.h"

#include "platform/asciitext.h"
#include "platform/paths.h"

namespace lmv::archiver {

namespace {

// Windows hands a folder written as "C:\out\" over as C:\out" (the backslash escapes the
// closing quote). A quote can never be part of a Windows path, so a stray one is dropped.
std::string WithoutStrayQuotes(std::string s) {
    while (!s.empty() && s.back() == '"') s.pop_back();
    // Only trailing quotes are removed. An argument made only of quotes becomes empty, and the
    // caller treats it as missing.
    return s;
}

}  // namespace

// One usage text covers both commands. The pointer is to a string literal and stays valid for the
// life of the program.
const char* ArchiverUsage() {
    return "usage: WinRAR.exe a [-ibck] [-afzip] [-ep] [-y] <archive> <file>...\n"
           "       WinRAR.exe e [-ibck] [-y] <archive> [<folder>]\n";
}

std::optional<ArchiverCommand> ParseArchiverCommand(const std::vector<std::string>& args,
                                                    std::string& error) {
    if (args.empty()) {
        error = "no command given";
        return std::nullopt;
    }
    ArchiverCommand cmd;
    // The command letter is matched without regard to case, so "A" and "E" are accepted as well.
    if (platform::EqualsNoCase(args[0], "a")) {
        cmd.operation = Operation::Add;
    } else if (platform::EqualsNoCase(args[0], "e")) {
        cmd.operation = Operation::Extract;
    } else {
        error = "unknown command '" + args[0] + "'";
        return std::nullopt;
    }

    // The scan stops at "--", which is skipped, or at the first argument that does not start with
    // '-'. Either way k is left on the archive.
    std::size_t k = 1;
    for (; k < args.size(); ++k) {
        const std::string& a = args[k];
        if (a == "--") {
            ++k;
            break;
        }
        // A lone "-" is shorter than two characters, so it ends the switches and is taken as the
        // archive.
        if (a.size() < 2 || a[0] != '-') break;
        // -ibck and -afzip are accepted and change nothing.
        if (platform::EqualsNoCase(a, "-ibck")) continue;
        if (platform::EqualsNoCase(a, "-afzip")) continue;
        if (platform::EqualsNoCase(a, "-ep")) {
            cmd.excludePaths = true;
        } else if (platform::EqualsNoCase(a, "-y")) {
            cmd.assumeYes = true;
        } else {
            error = "unknown switch '" + a + "'";
            return std::nullopt;
        }
    }
    if (k >= args.size() || WithoutStrayQuotes(args[k]).empty()) {
        error = "no archive given";
        return std::nullopt;
    }
    cmd.archive = WithoutStrayQuotes(args[k++]);
    for (; k < args.size(); ++k) {
        std::string operand = WithoutStrayQuotes(args[k]);
        // Operands that are empty after stripping quotes are dropped without an error.
        if (!operand.empty()) cmd.operands.push_back(std::move(operand));
    }

    if (cmd.operation == Operation::Add && cmd.operands.empty()) {
        error = "no file to add given";
        return std::nullopt;
    }
    // Extract accepts either no target folder or exactly one.
    if (cmd.operation == Operation::Extract && cmd.operands.size() > 1) {
        error = "more than one target folder given";
        return std::nullopt;
    }
    return cmd;
}

}  // namespace lmv::archiver
