// The monitor program's command line: "--folder DIR", "--help", "--version". Settled before
// the toolkit starts, so that "--version" works without a desktop and a bad folder is refused
// before any window or job.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lmv {

// Parses the arguments after the program name and settles the application folder (see
// platform::ApplicationFolder), naming it on `err`. Returns the exit status when the program
// must end now: 0 after "--help" or "--version", platform::kExitUsage for an unknown option or
// a folder that cannot serve (the reason on `err`).
std::optional<int> ApplyMonitorCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                           std::ostream& err);

}  // namespace lmv
