/*
 * Parses the monitor's arguments against one option table, then hands the --folder value to the
 * application-folder selection. Any early exit status from parsing or from a refused folder goes
 * back to the caller; otherwise the settled folder is reported on err.
 */
#include "monitor/MonitorCommandLine.h"

#include "platform/cmdline.h"
#include "platform/paths.h"

namespace lmv {
namespace {

#ifdef _WIN32
constexpr const char* kFolderHelp = "application folder (default: the program's own folder)";
#else
constexpr const char* kFolderHelp =
    "application folder (default: the program's own folder when the outside programs lie "
    "beside it, else ~/.local/share/lumetraMonitorVelos)";
#endif

const platform::CommandLineSpec kMonitorCommandLine{
    .program = "lumetraMonitorVelos",
    .summary = "Carries out the e-mail, PDF and ZIP jobs dropped into its application folder.",
    .options = {{"--folder", "DIR", kFolderHelp}}};

}  // namespace

std::optional<int> ApplyMonitorCommandLine(const std::vector<std::string>& args, std::ostream& out,
                                           std::ostream& err) {
    const auto cli = platform::ParseCommandLine(kMonitorCommandLine, args, out, err);
    // A set exitStatus means parsing already ended the run, for example after --help or --version.
    if (cli.exitStatus) return cli.exitStatus;
    // An absent --folder passes an empty string; a non-empty result is the refusal reason.
    const std::string bad =
        platform::SelectApplicationFolder(cli.line.Value("--folder").value_or(""));
    if (!bad.empty()) {
        err << "lumetraMonitorVelos: " << bad << "\n";
        return platform::kExitUsage;
    }
    err << "lumetraMonitorVelos: application folder " << platform::ApplicationFolder() << "\n";
    return std::nullopt;
}

}  // namespace lmv
