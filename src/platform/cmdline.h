// The command line shared by the four programs: "--help" and "--version" answered alike, an
// unknown option refused before anything starts. Each program lists its own options.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/version.h"

namespace lmv::platform {

inline constexpr int kExitUsage = 2;  // the command line was wrong

// The program's arguments after its name, as UTF-8 text. On Windows they are taken from the
// system's wide command line (argv holds them in the ANSI code page, which loses what it
// cannot show); on Linux they are argv as it is.
std::vector<std::string> ProgramArguments(int argc, char** argv);

struct CommandLineOption {
    std::string_view name;   // "--folder"
    std::string_view value;  // name of the value it takes ("DIR"), empty for a switch
    std::string_view help;   // one line
};

struct CommandLineSpec {
    std::string_view program;   // "lumetraMail"
    std::string_view operands;  // shown after the options in the usage line ("OPTIONFILE")
    std::string_view summary;   // one line on what the program does
    std::vector<CommandLineOption> options;
    // Arguments that start with a single "-" are operands (the archiver's and the converter's
    // own switches); only "--" options are checked then.
    bool singleDashIsOperand = false;
    std::size_t maxOperands = 0;
};

struct CommandLine {
    std::vector<std::pair<std::string, std::string>> options;  // name and value, in order
    std::vector<std::string> operands;

    bool Has(std::string_view name) const;
    // The value of the last occurrence, or nothing.
    std::optional<std::string> Value(std::string_view name) const;
};

// The usage text: usage line, summary, the options with their help, "--help" and "--version".
std::string UsageText(const CommandLineSpec& spec);

// "<program> (lumetra Monitor Velos) <version>".
std::string VersionText(std::string_view program);

// Parses the arguments after the program name. "--help" prints the usage to `out`, "--version"
// the version; both give exit status 0. An unknown option, a missing value or too many
// operands prints a one-line reason and the usage to `err` with exit status kExitUsage.
// Either way the caller returns the status given in `exitStatus` at once. "--" ends the
// options; "--name=value" is accepted for options that take a value.
struct ParseResult {
    std::optional<int> exitStatus;  // set when the program must end now
    CommandLine line;
};
ParseResult ParseCommandLine(const CommandLineSpec& spec, const std::vector<std::string>& args,
                             std::ostream& out, std::ostream& err);

}  // namespace lmv::platform
