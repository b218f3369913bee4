// The archiver's command line: a command letter, switches, the archive and the operands.
//   a [switches] <archive> <file>...   add files to a ZIP archive (made when missing)
//   e [switches] <archive> [<folder>]  extract every entry, without stored paths, into folder
// Switches: -ibck (run in the background: accepted, nothing to show), -afzip (ZIP format, the
// only one), -ep (store files without their folder path), -y (answer yes: overwrite).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lmv::archiver {

enum class Operation { Add, Extract };

struct ArchiverCommand {
    Operation operation = Operation::Add;
    bool excludePaths = false;  // -ep
    bool assumeYes = false;     // -y
    std::string archive;
    std::vector<std::string> operands;  // files to add, or the target folder
};

// Parses the arguments after the program name. On a bad command line returns nothing and
// puts a one-line reason into `error`.
std::optional<ArchiverCommand> ParseArchiverCommand(const std::vector<std::string>& args,
                                                    std::string& error);

// The usage text printed with a bad command line.
const char* ArchiverUsage();

}  // namespace lmv::archiver
